/*
 * Holds the skin images as constant data and hands them out as one read-only view; nothing is
 * painted or loaded here. skingen walks the rows in this order, paints each one, saves it below
 * its output folder and lists its path in skins.qrc under /res/transp. A row therefore decides a
 * file's name, its pixel size and its look together, and an edit shows in the program only after
 * skingen has run again and the new images are compiled in. When a row cannot be saved, skingen
 * stops there, so the rows after it are not written.
 */
#include "gui/skins/SkinTable.h"

namespace {

// Colours of the dark face every window shares, and the blue accent of the highlighted controls.
constexpr QRgb kFace = 0xFF2B2E33;
// Values are 0xAARRGGBB, so the leading FF makes the blue fully opaque, with red 05, green 88 and
// blue D4. It is the fill where the whole shape is blue (the normal blue button, the progress bar)
// and the accent where only details are (the ticked box, the window backgrounds). The lighter
// 0xFF1FA0EC and darker 0xFF04609A of the "hight" and "pressed" rows are written out there, so
// after a change here they must be adjusted by hand to keep the steps between the states.
constexpr QRgb kBlue = 0xFF0588D4;
// The accent of the opaque Button rows, apart from the two SelectItem rows, which bring their own.
// Disabled buttons do not use it: their rim is 0x80202224, whose alpha of 0x80 is 128 of 255,
// about half opaque, to match a fill of the same alpha. With this opaque rim a faded button would
// keep a hard dark outline.
constexpr QRgb kRim = 0xFF16181B;

constexpr SkinRow kRows[] = {
    {"CustomWindow/background.png", 147, 149, SkinKind::WindowBackground, kFace, kBlue},
    {"CustomWindow/logo.png", 155, 24, SkinKind::Logo, 0xFFE8E8E8, kBlue},
    {"CustomWindow/edit.png", 77, 20, SkinKind::Edit, 0xFF1B1D20, 0xFF4A4F57},

    {"button/button.png", 67, 20, SkinKind::Button, 0xFF4A5058, kRim},
    {"button/button_h.png", 67, 20, SkinKind::Button, 0xFF5E6670, kRim},
    {"button/button_p.png", 67, 20, SkinKind::Button, 0xFF34383E, kRim},
    {"button/button_d.png", 67, 20, SkinKind::Button, 0x80404448, 0x80202224},

    {"close.png", 18, 19, SkinKind::CloseCross, 0xFF3A3E44, 0xFFB0B4BA},
    {"close_h.png", 18, 19, SkinKind::CloseCross, 0xFFC8362B, 0xFFFFFFFF},
    {"close_p.png", 18, 19, SkinKind::CloseCross, 0xFF8E241C, 0xFFE0E0E0},
    {"close_d.png", 18, 19, SkinKind::CloseCross, 0x80303236, 0x80707478},

    {"Icon/Warning.png", 31, 28, SkinKind::WarningIcon, 0xFFEAC81F, 0xFF1B1D20},
    {"waitingwnd/WaitingWnd.png", 396, 178, SkinKind::WaitingFace, kFace, 0xFF141619},
    {"waitingwnd/progress_bar.png", 301, 20, SkinKind::ProgressBar, kBlue, 0xFF7FCBF5},
    {"vry.png", 32, 32, SkinKind::WindowIcon, kBlue, 0xFFFFFFFF},

    // The 20-px coloured buttons of the sign-in and save-recording windows, with their icons.
    {"button/button_red_20h/normal.png", 81, 20, SkinKind::Button, 0xFFB8352B, kRim},
    {"button/button_red_20h/hight.png", 81, 20, SkinKind::Button, 0xFFD8483C, kRim},
    {"button/button_red_20h/pressed.png", 81, 20, SkinKind::Button, 0xFF8E261F, kRim},
    {"button/button_red_20h/disabled.png", 81, 20, SkinKind::Button, 0x80604040, 0x80202224},
    {"button/button_green_20h/normal.png", 81, 20, SkinKind::Button, 0xFF2E9A3C, kRim},
    {"button/button_green_20h/hight.png", 81, 20, SkinKind::Button, 0xFF3CB84C, kRim},
    {"button/button_green_20h/pressed.png", 81, 20, SkinKind::Button, 0xFF22742D, kRim},
    {"button/button_green_20h/disabled.png", 81, 20, SkinKind::Button, 0x80406048, 0x80202224},
    {"button/button_blue_20h/normal.png", 81, 20, SkinKind::Button, kBlue, kRim},
    {"button/button_blue_20h/hight.png", 81, 20, SkinKind::Button, 0xFF1FA0EC, kRim},
    {"button/button_blue_20h/pressed.png", 81, 20, SkinKind::Button, 0xFF04609A, kRim},
    {"button/button_blue_20h/disabled.png", 81, 20, SkinKind::Button, 0x80405060, 0x80202224},
    {"Icon/cross_red.png", 12, 12, SkinKind::CloseCross, 0xFFB8352B, 0xFFFFFFFF},
    {"Icon/cross_norm.png", 12, 12, SkinKind::CloseCross, 0xFF3A3E44, 0xFFFFFFFF},
    {"Icon/mark_green.png", 12, 12, SkinKind::CheckBoxOn, 0xFF1B1D20, 0xFF3CB84C},
    {"Icon/mark_green_d.png", 12, 12, SkinKind::CheckBoxOn, 0x801B1D20, 0x80606468},
    {"Icon/mark_norm.png", 12, 12, SkinKind::CheckBoxOn, 0xFF1B1D20, 0xFFFFFFFF},
    {"preferences_wnd/hotkeys_edit.png", 150, 18, SkinKind::Edit, 0xFF1B1D20, 0xFF4A4F57},
    {"SaveRecordingWindow/background.png", 415, 218, SkinKind::WindowBackground, kFace, kBlue},

    // The update box: its face and the wide highlighted buttons.
    {"updateBox.png", 557, 503, SkinKind::WindowBackground, kFace, kBlue},
    {"button/button_hl/normal.png", 128, 20, SkinKind::Button, kBlue, kRim},
    {"button/button_hl/hight.png", 128, 20, SkinKind::Button, 0xFF1FA0EC, kRim},
    {"button/button_hl/pressed.png", 128, 20, SkinKind::Button, 0xFF04609A, kRim},
    {"button/button_hl/disabled.png", 128, 20, SkinKind::Button, 0x80405060, 0x80202224},

    {"button/sertified/sertified.png", 66, 14, SkinKind::CertifiedMark, 0xFF3A3E44, 0xFF14940E},
    {"button/sertified/sertified_h.png", 66, 13, SkinKind::CertifiedMark, 0xFFE8E8E8, kBlue},

    {"button/check_box/check_box_C.png", 17, 17, SkinKind::CheckBoxOn, 0xFF1B1D20, kBlue},
    {"button/check_box/check_box_C_H.png", 17, 17, SkinKind::CheckBoxOn, 0xFF2B2E33, 0xFF3FB0F0},
    {"button/check_box/check_box_C_D.png", 17, 17, SkinKind::CheckBoxOn, 0x801B1D20, 0x80606468},
    {"button/check_box/check_box_U.png", 17, 17, SkinKind::CheckBoxOff, 0xFF1B1D20, 0xFF5E6670},
    {"button/check_box/check_box_U_H.png", 17, 17, SkinKind::CheckBoxOff, 0xFF2B2E33, kBlue},
    {"button/check_box/check_box_U_D.png", 17, 17, SkinKind::CheckBoxOff, 0x801B1D20, 0x80404448},

    {"vertical_slider_bg.png", 42, 222, SkinKind::Edit, 0xFF1B1D20, 0xFF4A4F57},
    {"vertical_slider_btn_n.png", 42, 24, SkinKind::Button, 0xFF4A5058, kRim},
    {"vertical_slider_btn_h.png", 42, 24, SkinKind::Button, 0xFF5E6670, kRim},
    {"vertical_slider_btn_p.png", 42, 24, SkinKind::Button, 0xFF34383E, kRim},
    {"vertical_slider_btn_d.png", 42, 24, SkinKind::Button, 0x80404448, 0x80202224},

    {"AudioMixWnd/uvmeter_h_color.png", 145, 11, SkinKind::MeterBar, 0xFF1FB44A, 0xFFE0302A},
    {"AudioMixWnd/uvmeter_h_gray.png", 145, 11, SkinKind::MeterBar, 0xFF3A3E44, 0xFF3A3E44},
    {"AudioMixWnd/uvmeter_h_d_gray.png", 145, 11, SkinKind::MeterBar, 0xFF60646A, 0xFF787C82},
    {"AudioMixWnd/uvmeter_h_peek.png", 1, 11, SkinKind::MeterBar, 0xFFFFFFFF, 0xFFFFFFFF},
    {"AudioMixWnd/uvmeter_h_peek_black.png", 1, 11, SkinKind::MeterBar, 0xFF101214, 0xFF101214},
    {"AudioMixWnd/uvmeter_v_col.png", 10, 252, SkinKind::MeterBar, 0xFF1FB44A, 0xFFE0302A},
    {"AudioMixWnd/uvmeter_v_gray.png", 10, 252, SkinKind::MeterBar, 0xFF3A3E44, 0xFF3A3E44},
    {"AudioMixWnd/uvmeter_v_dark.png", 10, 252, SkinKind::MeterBar, 0xFF60646A, 0xFF787C82},
    {"AudioMixWnd/uvmeter_v_peek.png", 10, 1, SkinKind::MeterBar, 0xFFFFFFFF, 0xFFFFFFFF},
    {"AudioMixWnd/uvmeter_v_peek_black.png", 10, 1, SkinKind::MeterBar, 0xFF101214, 0xFF101214},
    {"scroll/v_small/scroll_bk.png", 21, 97, SkinKind::Edit, 0xFF1B1D20, 0xFF4A4F57},
    {"scroll/v_small/scroll_small_bk.png", 21, 97, SkinKind::Edit, 0xFF1B1D20, 0xFF4A4F57},
    {"scroll/v_small/scrub.png", 21, 80, SkinKind::Button, 0xFF4A5058, kRim},
    {"scroll/v_small/scrub_h.png", 21, 80, SkinKind::Button, 0xFF5E6670, kRim},
    {"scroll/v_small/scrub_p.png", 21, 80, SkinKind::Button, kBlue, kRim},
    {"scroll/v_small/scrub_d.png", 21, 80, SkinKind::Button, 0x80404448, 0x80202224},
    {"scroll/v_small/scup.png", 21, 20, SkinKind::Button, 0xFF3A3E44, kRim},
    {"scroll/v_small/scup_h.png", 21, 20, SkinKind::Button, 0xFF5E6670, kRim},
    {"scroll/v_small/scup_p.png", 21, 20, SkinKind::Button, kBlue, kRim},
    {"scroll/v_small/scup_d.png", 21, 20, SkinKind::Button, 0x80404448, 0x80202224},
    {"scroll/v_small/scdwn.png", 21, 20, SkinKind::Button, 0xFF3A3E44, kRim},
    {"scroll/v_small/scdwn_h.png", 21, 20, SkinKind::Button, 0xFF5E6670, kRim},
    {"scroll/v_small/scdwn_p.png", 21, 20, SkinKind::Button, kBlue, kRim},
    {"scroll/v_small/scdwn_d.png", 21, 20, SkinKind::Button, 0x80404448, 0x80202224},

    {"button/other/graySelectItem.png", 8, 24, SkinKind::Button, 0xFF5E6670, 0xFF3A3E44},
    {"button/other/blueSelectItem.png", 8, 24, SkinKind::Button, kBlue, 0xFF04609A},

    {"combo_box/combo_box_video_n.png", 120, 26, SkinKind::Button, 0xFF4A5058, kRim},
    {"combo_box/combo_box_video_h.png", 120, 26, SkinKind::Button, 0xFF5E6670, kRim},
    {"combo_box/combo_box_video_p.png", 120, 26, SkinKind::Button, 0xFF34383E, kRim},
    {"combo_box/combo_box_video_d.png", 120, 26, SkinKind::Button, 0x80404448, 0x80202224},
    {"combo_box/combo_box_bg2.png", 120, 100, SkinKind::Edit, 0xFF1B1D20, 0xFF4A4F57},
    {"combo_box/combobox_buttondown.png", 120, 30, SkinKind::Button, 0xFF2B2E33, kRim},
    {"combo_box/combobox_buttondown_h.png", 120, 30, SkinKind::Button, 0xFF3A3E44, kRim},
    {"combo_box/combobox_buttondown_p.png", 120, 30, SkinKind::Button, 0xFF1B1D20, kRim},

    {"combo_box/combo_box_n.png", 120, 20, SkinKind::Button, 0xFF4A5058, kRim},
    {"combo_box/combo_box_h.png", 120, 20, SkinKind::Button, 0xFF5E6670, kRim},
    {"combo_box/combo_box_p.png", 120, 20, SkinKind::Button, 0xFF34383E, kRim},
    {"combo_box/combo_box_d.png", 120, 20, SkinKind::Button, 0x80404448, 0x80202224},
    {"combo_box/combobox_new.png", 160, 26, SkinKind::Button, 0xFF4A5058, kRim},
    {"combo_box/combobox_new_h.png", 160, 26, SkinKind::Button, 0xFF5E6670, kRim},
    {"combo_box/combobox_new_p.png", 160, 26, SkinKind::Button, 0xFF34383E, kRim},
    {"combo_box/combobox_new_d.png", 160, 26, SkinKind::Button, 0x80404448, 0x80202224},
    {"combo_box/common/combo_box_n.png", 120, 20, SkinKind::Edit, 0xFF1B1D20, 0xFF4A4F57},
    {"combo_box/common/combo_box_h.png", 120, 20, SkinKind::Edit, 0xFF2B2E33, 0xFF5E6670},
    {"combo_box/common/combo_box_p.png", 120, 20, SkinKind::Edit, 0xFF141619, kBlue},
    {"combo_box/common/combo_box_d.png", 120, 20, SkinKind::Edit, 0x801B1D20, 0x80404448},
    {"combo_box/common/dropdown_n.png", 22, 20, SkinKind::Button, 0xFF4A5058, kRim},
    {"combo_box/common/dropdown_h.png", 22, 20, SkinKind::Button, 0xFF5E6670, kRim},
    {"combo_box/common/dropdown_p.png", 22, 20, SkinKind::Button, 0xFF34383E, kRim},
    {"combo_box/common/dropdown_d.png", 22, 20, SkinKind::Button, 0x80404448, 0x80202224},
};

} // namespace

// The span refers to kRows itself and copies no rows. The array and the string literals its paths
// point to last as long as the program, so a caller may keep the span or a row's path, but it owns
// neither and cannot change them. The data is constexpr and needs no start-up code, so the table
// is complete even for a caller that runs before main.
std::span<const SkinRow> skinTable() {
    // The span takes its length from the array, so a row added above reaches skingen's loop with
    // no count to update.
    return kRows;
}
