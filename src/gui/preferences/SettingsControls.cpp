/*
 * Describes the controls of the settings window as one constant table, so that layout and texts
 * are data and not a long run of creation code. Each row joins two small functions, one that
 * stores a widget in its SettingsWindow member and one that reads it back, with the kind, skin,
 * texts, position and page of that control. A macro derives the name and both functions from the
 * member, which keeps the three in step. settingsControls() hands the rows out in table order;
 * code that walks them can create a widget, bind it and find it again without naming members.
 */
#include "gui/preferences/SettingsControls.h"

#include "gui/preferences/SettingsWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/EditHotKey.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Slider.h"

#include <QComboBox>
#include <QLineEdit>

#include <type_traits>

namespace {

// Stores a widget in the member chosen at compile time. Because the member is a template argument
// and not a function argument, each instance has the same plain signature, and so a table row can
// hold a simple function pointer although the members have different pointer types. The member's
// own type is recovered from the expression window.*Member, with the reference that decltype adds
// removed.
template <auto Member> void bindControl(SettingsWindow& window, QWidget* widget) {
    using Pointer = std::remove_reference_t<decltype(window.*Member)>;
    // The downcast is not checked at run time. The widget must really be of the member's class or
    // derived from it, otherwise later use of the member is undefined behaviour. When changing a
    // row's kind, change the member's type with it. Names are no guide here:
    // editVideoTargetFrameRate is a combo box, its row says K::ComboBox, and the frame rate
    // handlers reach its text through lineEdit(). A null widget stays null through the cast.
    window.*Member = static_cast<Pointer>(widget);
}

// The counterpart of bindControl: it returns the same member as a general QWidget pointer, so that
// one signature fits all rows. The window is const here, but that protects only the pointer stored
// in it; the caller still gets a widget it can change.
template <auto Member> QWidget* controlOf(const SettingsWindow& window) {
    // This conversion goes up to the base class, so the compiler checks it. It needs the complete
    // widget classes, which is why their headers are included above; with a mere forward
    // declaration the compiler could not know that they derive from QWidget. Before the bind
    // function has run, the result is whatever the member held until then.
    return window.*Member;
}

// Expands to the first three designated initialisers of a row. CONTROL(btnSave) gives the name
// "btnSave", a bind function that writes SettingsWindow::btnSave and a control function that reads
// it, so renaming the member in its row also renames the string. C++ wants designated initialisers
// in the order in which the struct declares its fields. The macro therefore has to come first in
// the row, and the fields after it must keep the order seen in the other rows, for example caption
// before x and page before maxLength. The macro is undefined again after the table.
#define CONTROL(member)                                                                                      \
    .name = #member, .bind = &bindControl<&SettingsWindow::member>, .control = &controlOf<&SettingsWindow::member>

// Suggestions for the editable frame rate box, where other rates can be typed too. The row sets
// itemText to T::None because these are numbers and not phrases to translate. Its maxLength of 5
// is just enough for the longest entries, "29.97" and "59.94"; a longer suggestion needs a larger
// limit. The six values also lie within the 2 to 60 range that the frame rate handler applies to
// typed input.
constexpr const char* kFrameRates[] = {"25", "29.97", "30", "50", "59.94", "60"};
// QT_TRANSLATE_NOOP only marks a text for Qt's translation tools and leaves the English literal in
// the array, so the translation still has to be looked up when the list is filled. The lookup must
// use the same context, "SettingsWindow", or it will not find the entry. The row of
// combo3DOrientation sets maxVisible to 4, which shows these four entries without scrolling;
// adjust it when adding one.
constexpr const char* kOrientations[] = {QT_TRANSLATE_NOOP("SettingsWindow", "Left and right"),
                                         QT_TRANSLATE_NOOP("SettingsWindow", "Top and bottom"),
                                         QT_TRANSLATE_NOOP("SettingsWindow", "Right and left"),
                                         QT_TRANSLATE_NOOP("SettingsWindow", "Bottom and top")};

using K = ControlKind;
using S = ControlSkin;
using P = ControlPlacement;
using T = ControlText;

// Lets the buttons at the right edge be placed from the window's width. SAVE starts at kW - 136
// and is 100 wide, so it ends 36 before the edge, the same margin that CONFIGURE CHANNEL has on
// the left. CANCEL starts at kW - 242 and ends at kW - 142, which leaves a gap of 6 before SAVE.
constexpr int kW = SettingsWindow::kWidth;

// One row per control; fields a row leaves out take the defaults of ControlSpec. Order matters:
// the rows with P::RightOfPrevious give no x of their own, so keep btnRemoveBackground and
// btnClearCache directly behind btnLoadBackground. Check positions before changing a page:
// checkUseHardwareAcceleration has page -1 and the same place, 42 by 164, as checkMinimizeWindow
// on page 4, so the two would overlap there. A text marked with another context needs the matching
// text field, as the tooltip of checkAutoMix shows with "GlobalCommander" and T::Global.
const ControlSpec kControls[] = {
    // Labels.
    {CONTROL(labelBackground), .kind = K::Label, .skin = S::LabelWhite,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "default"), .x = 120, .y = 264, .width = 140,
     .height = 14, .page = 4},
    {CONTROL(labelEncoder), .kind = K::Label, .skin = S::LabelGrey, .caption = "H.264 Advanced",
     .captionText = T::None, .x = 166, .y = 141, .width = 100, .height = 25, .page = 2},
    {CONTROL(label3DLiveInfo), .kind = K::Label, .skin = S::LabelGrey,
     .caption =
         QT_TRANSLATE_NOOP("SettingsWindow", "Find out more about how to stream in 3D with Marendowle"),
     .x = 42, .y = 120, .page = 6},

    // Buttons.
    {CONTROL(btnClose), .kind = K::Button, .skin = S::CloseButton, .placement = P::ClosePos},
    {CONTROL(btnAbout), .kind = K::Button, .skin = S::AboutButton,
     .tooltip = QT_TRANSLATE_NOOP("SettingsWindow", "Show About window"), .placement = P::AboutPos},
    {CONTROL(btnConfigure), .kind = K::Button, .skin = S::BlueButton,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "CONFIGURE CHANNEL"), .x = 36, .y = 383, .width = 184,
     .height = 26, .icon = ":/res/transp/Icon/arrow.png"},
    {CONTROL(btnSave), .kind = K::Button, .skin = S::GreenButton,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "SAVE"), .x = kW - 136, .y = 383, .width = 100,
     .height = 26, .icon = ":/res/transp/Icon/mark_norm.png"},
    {CONTROL(btnCancel), .kind = K::Button, .skin = S::RedButton,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "CANCEL"), .x = kW - 242, .y = 383, .width = 100,
     .height = 26, .icon = ":/res/transp/Icon/cross_norm.png"},
    // The three device buttons are narrowed to 60 so that the source list beside them shows a
    // device's whole name ("1. Ostrivane Simulated Camera").
    {CONTROL(btnVideoSettings), .kind = K::Button, .skin = S::PageButton,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Settings"), .x = 340, .y = 107, .width = 60, .page = 2},
    {CONTROL(btnVideoCropping), .kind = K::Button, .skin = S::PageButton,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Cropping"), .x = 346, .y = 107,
     .placement = P::AfterSettings, .page = 2},
    {CONTROL(btnVideoInputs), .kind = K::Button, .skin = S::PageButton,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Inputs..."), .x = 412, .y = 107,
     .placement = P::AfterSettings, .page = 2},
    {CONTROL(btnCopySource), .kind = K::Button, .skin = S::PageButton,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "COPY SOURCE SIZE"), .x = 375, .y = 168, .width = 114,
     .height = 20, .page = 2},
    {CONTROL(btnSaveLogs), .kind = K::Button, .skin = S::PageButton,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Save Logs"), .x = 298, .y = 350, .width = 114,
     .height = 20, .page = 2},
    {CONTROL(btnLoadBackground), .kind = K::Button, .skin = S::PageButton,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Load"), .x = 250, .y = 264, .page = 4},
    {CONTROL(btnRemoveBackground), .kind = K::Button, .skin = S::PageButton,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Remove"), .y = 264, .placement = P::RightOfPrevious,
     .page = 4},
    {CONTROL(btnClearCache), .kind = K::Button, .skin = S::PageButton,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Clear cache"), .y = 264, .width = 80,
     .placement = P::RightOfPrevious, .page = 4},
    {CONTROL(btnAudioMixerSpawner), .kind = K::Button, .skin = S::MixerButton,
     .tooltip =
         QT_TRANSLATE_NOOP("SettingsWindow", "A click on it will open the mixer (before broadcasting)"),
     .x = 66, .y = 246, .width = 24, .placement = P::MixerHeight, .page = 3},
    {CONTROL(btnChooseRecordingLocation), .kind = K::Button, .skin = S::PageButton,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Choose Location"), .x = 154, .y = 236, .width = 113,
     .height = 20, .page = 4},

    // Edits.
    {CONTROL(editOutputX), .kind = K::Edit, .skin = S::Digits, .x = 168, .y = 171, .width = 28, .height = 15,
     .page = 2},
    {CONTROL(editOutputY), .kind = K::Edit, .skin = S::Digits, .x = 240, .y = 171, .width = 28, .height = 15,
     .page = 2},
    {CONTROL(editVideoTargetBitrate), .kind = K::LineEdit, .x = 168, .y = 256, .width = 87, .height = 15,
     .page = 2, .maxLength = 5},
    {CONTROL(editKeyframeInterval), .kind = K::LineEdit, .x = 168, .y = 280, .width = 120, .height = 15,
     .page = 2, .maxLength = 3},
    {CONTROL(editHighlightMouse), .kind = K::Edit, .skin = S::Digits, .x = 151, .y = 143, .width = 31,
     .height = 15, .page = 4},
    {CONTROL(editUvCalibration), .kind = K::Edit, .skin = S::DigitsMinus, .x = 458, .y = 145, .width = 30,
     .height = 16, .page = -1},
    {CONTROL(editRestartStreamInterval), .kind = K::Edit, .skin = S::Digits, .x = 177, .y = 343, .width = 32,
     .height = 16, .page = 4},
    {CONTROL(editBroadcastStart), .kind = K::HotKeyEdit, .x = 141, .y = 100, .width = 115, .height = 18,
     .page = 5},
    {CONTROL(editBroadcastStop), .kind = K::HotKeyEdit, .x = 141, .y = 124, .width = 115, .height = 17,
     .page = 5},
    {CONTROL(editZoomIn), .kind = K::HotKeyEdit, .x = 141, .y = 148, .width = 115, .height = 17, .page = 5},
    {CONTROL(editZoomOut), .kind = K::HotKeyEdit, .x = 141, .y = 172, .width = 115, .height = 17, .page = 5},
    {CONTROL(editCamera), .kind = K::HotKeyEdit, .x = 141, .y = 196, .width = 115, .height = 17, .page = 5},
    {CONTROL(edit3DMix), .kind = K::HotKeyEdit, .x = 141, .y = 220, .width = 115, .height = 17, .page = 5},
    {CONTROL(edit2DMix), .kind = K::HotKeyEdit, .x = 141, .y = 244, .width = 115, .height = 17, .page = 5},
    {CONTROL(editCapture), .kind = K::HotKeyEdit, .x = 141, .y = 268, .width = 115, .height = 17, .page = 5},
    {CONTROL(editMinimize), .kind = K::HotKeyEdit, .x = 141, .y = 292, .width = 115, .height = 17, .page = 5},
    {CONTROL(editGreenBrackets), .kind = K::HotKeyEdit, .x = 141, .y = 316, .width = 115, .height = 17,
     .page = 5},

    // Check boxes.
    {CONTROL(checkGoLiveAutomatically), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Automatically go live when broadcasting"), .x = 169,
     .y = 99, .page = 1},
    {CONTROL(checkOnDemand), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Automatically add recordings to on-demand library"),
     .x = 169, .y = 121, .page = 1},
    {CONTROL(checkAutoPilot), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Automatically add recordings to auto-pilot"), .x = 169,
     .y = 143, .page = 1},
    {CONTROL(checkChannelPage), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Record my live streams"), .x = 169, .y = 165, .page = 1},
    {CONTROL(checkIphoneStream), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Show in "), .x = 169, .y = 187, .page = 1},
    {CONTROL(checkAntiLag), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Remove delay from stream"), .x = 169, .y = 209,
     .page = 1},
    {CONTROL(checkAllowSpiking), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Allow spiking"),
     .tooltip = QT_TRANSLATE_NOOP("SettingsWindow", "Higher quality but requires more bandwidth"), .x = 298,
     .y = 256, .page = -1},
    {CONTROL(checkLockRatio), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Lock Ratio"), .x = 298, .y = 170, .page = 2},
    {CONTROL(checkAutoCrop), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Crop source to match"),
     .tooltip = QT_TRANSLATE_NOOP("SettingsWindow", "Auto crop source to match output aspect ratio"),
     .x = 298, .y = 196, .page = 2},
    {CONTROL(checkDeviceRate), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Device rate"), .x = 298, .y = 232, .page = 2},
    {CONTROL(checkShowColorCorrection), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Show Color Correction window"), .x = 80, .y = 338,
     .page = 2},
    {CONTROL(checkUseLogServer), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Use log server"), .x = 168, .y = 350, .page = -1},
    {CONTROL(checkShowMouse), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Show mouse"), .x = 42, .y = 98, .page = 4},
    {CONTROL(checkShowPreview), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Show preview"), .x = 42, .y = 120, .page = 4},
    {CONTROL(checkShowPreviewInWin), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Separate window"), .x = 150, .y = 120, .page = 4},
    {CONTROL(checkHighlightMouse), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Highlight mouse"), .x = 42, .y = 142, .page = 4},
    {CONTROL(checkMinimizeWindow), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Minimize window when broadcasting"), .x = 42, .y = 164,
     .page = 4},
    {CONTROL(checkUseHardwareAcceleration), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Use hardware acceleration"), .x = 42, .y = 164,
     .page = -1},
    {CONTROL(checkQualitySuggestion), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Don't show me any more quality suggestions"), .x = 42,
     .y = 186, .page = 4},
    {CONTROL(checkLanguage), .kind = K::CheckBox, .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Language"),
     .x = 42, .y = 208, .page = 4},
    {CONTROL(checkSaveVideoToFile), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Save video to file"), .x = 42, .y = 236, .page = 4},
    {CONTROL(checkRecordOnlyHighest), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Only record highest quality"), .x = 274, .y = 236,
     .page = 4},
    {CONTROL(checkStartCapture2ndMonitor), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Start capture 2nd monitor"), .x = 42, .y = 290,
     .page = 4},
    {CONTROL(checkRestartStream), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Restart steam every"), .x = 42, .y = 342, .page = 4},
    {CONTROL(checkCameraAudio), .kind = K::CheckBox, .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Mute"),
     .x = 411, .y = 101, .page = -1},
    {CONTROL(checkScreenAudio), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Screen Audio"), .x = 411, .y = 123, .page = -1},
    {CONTROL(checkAutoMix), .kind = K::CheckBox, .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Auto mix"),
     .tooltip = QT_TRANSLATE_NOOP(
         "GlobalCommander",
         "Mix will change according to broadcasting mode.||On Camera mode, broadcast Camera Audio only.||On "
         "all other modes, broadcast a 50:50 mix of Camera and Screen Audio sources."),
     .tooltipText = T::Global, .x = 146, .y = 145, .page = -1},
    {CONTROL(checkAudioMaster), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Adjust recording volume automatically"), .x = 66,
     .y = 280, .page = 3},
    {CONTROL(checkSlowMode), .kind = K::CheckBox, .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Slow mode"),
     .x = 146, .y = 193, .page = -1},
    {CONTROL(check3DLive), .kind = K::CheckBox,
     .caption = QT_TRANSLATE_NOOP("SettingsWindow", "Enable 3D Live streaming using red/cyan glasses"),
     .tooltip = QT_TRANSLATE_NOOP(
         "SettingsWindow",
         "This option converts your video input from side by side 3D to anaglyth 3D (red/cyan glasses)"),
     .x = 42, .y = 98, .page = 6},

    // Sliders.
    {CONTROL(sliderCameraAudio), .kind = K::Slider, .x = 276, .y = 99, .page = -1},
    {CONTROL(sliderScreenAudio), .kind = K::Slider, .x = 276, .y = 121, .page = -1},

    // Drop-down lists.
    {CONTROL(comboAspectRatio), .kind = K::ComboBox, .x = 166, .y = 194, .width = 125, .height = 20,
     .page = 2, .maxVisible = 10},
    {CONTROL(comboVideoSource), .kind = K::ComboBox,
     .tooltip = QT_TRANSLATE_NOOP("SettingsWindow", "Video source device"), .x = 166, .y = 107, .width = 168,
     .height = 20, .page = 2},
    {CONTROL(comboDeinterlace), .kind = K::ComboBox, .x = 166, .y = 302, .width = 125, .height = 20,
     .page = -1},
    {CONTROL(editVideoTargetFrameRate), .kind = K::ComboBox, .skin = S::Editable, .x = 166, .y = 229,
     .width = 97, .height = 20, .page = 2, .maxLength = 5, .maxVisible = 10, .items = kFrameRates,
     .itemText = T::None},
    {CONTROL(comboAudioChannels), .kind = K::ComboBox, .x = 166, .y = 169, .width = 100, .height = 20,
     .page = 3},
    {CONTROL(comboSamplingRate), .kind = K::ComboBox, .x = 166, .y = 145, .width = 100, .height = 20,
     .page = 3},
    {CONTROL(comboAudioTargetBitrate), .kind = K::ComboBox, .x = 166, .y = 121, .width = 100, .height = 20,
     .page = 3},
    {CONTROL(comboEffectRenderMethod), .kind = K::ComboBox, .x = 405, .y = 342, .width = 90, .height = 20,
     .page = 4},
    {CONTROL(comboLanguage), .kind = K::ComboBox, .skin = S::Languages, .x = 140, .y = 208, .width = 125,
     .height = 20, .page = 4},
    {CONTROL(combo3DOrientation), .kind = K::ComboBox, .y = 139, .width = 125, .height = 20,
     .placement = P::AfterPage6Text, .page = 6, .maxVisible = 4, .items = kOrientations, .itemData = true},
};

#undef CONTROL

} // namespace

// The span points straight at the table, which lives as long as the program, so callers may keep
// it and need not free anything. Its length comes from the array type, so a new row is included
// without a count to update. The rows are const and shared by all callers; the widgets themselves
// are held by the SettingsWindow passed to bind, not here.
std::span<const ControlSpec> settingsControls() { return kControls; }
