/*
 * Builds the window's controls from a static table, one row per control. The MainWindow
 * constructor walks the table twice, buttons first and drop-downs after the page views, and hands
 * each row to createControl. That makes the widget for the row's kind, stores it through the row's
 * member pointer and applies the name, tooltip, visibility and page list that all kinds share. The
 * video source list needs far more setting up, so it has its own method and is stored directly in
 * comboVideoSource.
 */
#include "gui/main/MainWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/ComboBoxDelegate.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/GroupBox.h"
#include "gui/widgets/ListView.h"
#include "gui/widgets/SkinShadow.h"
#include "gui/widgets/StyledComboBox.h"
#include "gui/widgets/TextStyle.h"

#include <QAbstractItemView>

namespace {

using M = MainWindow;
using Kind = MainWindow::ControlKind;
using Caption = MainWindow::CaptionKind;
using Group = MainWindow::Group;

// The four faces in the order setImages takes them: normal, highlighted, pressed, disabled. These
// are macros because each expands to a braced initialiser for a row's images array, which a named
// array could not provide; they are undefined again after the table.
#define HL_SET {"button/button_hl/normal.png", "button/button_hl/hight.png", "button/button_hl/pressed.png", "button/button_hl/disabled.png"}
#define TAB_SET {"button/TabCommon/common_tab.png", "button/TabCommon/common_tab_h.png", "button/TabCommon/common_tab_p.png", "button/TabCommon/common_tab_d.png"}

// Short names for styles that several rows share. The rows keep only these pointers, so the table
// depends on the addresses of the TextStyle objects and reads nothing from them while it is being
// initialised.
const TextStyle* const kWhite = &TextStyle::style_button_white;
const TextStyle* const kWhite11 = &TextStyle::style_button_white_11;
const TextStyle* const kWhiteOff11 = &TextStyle::style_button_grey_disable_11;
const TextStyle* const kTab = &TextStyle::style_tab_white_11;

// In creation order: tabs, buttons, then (after the views) the drop-downs. The tabs keep the
// margins of the rows above and below them, from x 34 to 362.
// clang-format off
const MainWindow::ControlRow kControls[] = {
    {"BROADCAST tab", Kind::EmbeddedButton, {34, 110, 82, 25}, TAB_SET, Caption::TabColours,
     QT_TRANSLATE_NOOP("MainWindow", "BROADCAST"), kTab,
     nullptr, nullptr, nullptr, nullptr, false, false, Group::Tab, nullptr, &M::btnTabBroadcast, nullptr},
    {"CHAT tab", Kind::EmbeddedButton, {116, 110, 82, 25}, TAB_SET, Caption::TabColours,
     QT_TRANSLATE_NOOP("MainWindow", "CHAT"), kTab, nullptr,
     nullptr, nullptr, nullptr, false, false, Group::Tab, nullptr, &M::btnTabChat, nullptr},
    {"PROMOTE tab", Kind::EmbeddedButton, {198, 110, 82, 25}, TAB_SET, Caption::TabColours,
     QT_TRANSLATE_NOOP("MainWindow", "PROMOTE"), kTab,
     nullptr, nullptr, nullptr, nullptr, false, false, Group::Tab, nullptr, &M::btnTabPromote, nullptr},
    {"PLAYER tab", Kind::EmbeddedButton, {280, 110, 82, 25}, TAB_SET, Caption::TabColours,
     QT_TRANSLATE_NOOP("MainWindow", "PLAYER"), kTab,
     nullptr, nullptr, nullptr, nullptr, false, false, Group::Tab, nullptr, &M::btnTabPlayer, nullptr},

    {"GO LIVE", Kind::Button, {103, 145, 191, 191},
     {"main_wnd/live_screencast.png", "main_wnd/live_screencast_h.png", "main_wnd/live_screencast_p.png",
      "main_wnd/live_screencast_d.png"},
     Caption::Margins, QT_TRANSLATE_NOOP("MainWindow", "GO LIVE"), &TextStyle::style_button_white_13, nullptr,
     nullptr, nullptr,
     QT_TRANSLATE_NOOP("MainWindow", "Start live broadcast"), true, true, Group::None, &M::btnBroadcast, nullptr,
     nullptr},
    {"camera", Kind::EmbeddedButton, {40, 362, 106, 70},
     {"button/camera/btn_camera.png", "button/camera/btn_camera_h.png", "button/camera/btn_camera_p.png",
      "button/camera/btn_camera_d.png"},
     Caption::Font, nullptr, nullptr, nullptr, nullptr, nullptr, QT_TRANSLATE_NOOP("MainWindow", "Capture camera"),
     true, false, Group::None,
     nullptr, &M::btnCamera, nullptr},
    {"desktop", Kind::EmbeddedButton, {197, 397, 25, 26},
     {"button/screen/btn_screen.png", "button/screen/btn_screen_h.png", "button/screen/btn_screen_p.png",
      "button/screen/btn_screen.png"},
     Caption::None, nullptr, nullptr, nullptr, nullptr, nullptr, QT_TRANSLATE_NOOP("MainWindow", "Capture desktop"),
     true, false, Group::Source,
     nullptr, &M::btnScreen, nullptr},
    {"game", Kind::EmbeddedButton, {222, 397, 26, 26},
     {"button/game/btn_game.png", "button/game/btn_game_h.png", "button/game/btn_game_p.png",
      "button/game/btn_game.png"},
     Caption::None, nullptr, nullptr, nullptr, nullptr, nullptr, QT_TRANSLATE_NOOP("MainWindow", "Capture game"),
     true, false, Group::Source,
     nullptr, &M::btnGame, nullptr},
    {"Preferences", Kind::Button, {255, 397, 107, 26}, HL_SET, Caption::Icon,
     QT_TRANSLATE_NOOP("MainWindow", "Preferences"), kWhite, kWhiteOff11,
     "Icon/star_norm.png", nullptr, QT_TRANSLATE_NOOP("MainWindow", "Preferences"), true, true, Group::None,
     &M::btnPreferences, nullptr, nullptr},
    {"Input Source", Kind::Button, {255, 362, 107, 26}, HL_SET, Caption::Icon,
     QT_TRANSLATE_NOOP("MainWindow", "Input Source"), kWhite, kWhiteOff11,
     "Icon/input_norm.png", "Icon/input_black.png", QT_TRANSLATE_NOOP("MainWindow", "Input Source"), true, true,
     Group::None, &M::btnInputSources,
     nullptr, nullptr},
    {"close", Kind::Button, {342, 35, 18, 19}, {"close.png", "close_h.png", "close_p.png", "close_d.png"},
     Caption::None, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, false, Group::None, &M::btnClose,
     nullptr, nullptr},
    {"minimise", Kind::Button, {320, 35, 18, 19},
     {"minimize.png", "minimize_h.png", "minimize_p.png", "minimize_d.png"}, Caption::None, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, false, false, Group::None, &M::btnMinimize, nullptr, nullptr},
    {"settings", Kind::Button, {299, 35, 18, 19},
     {"button/Star/star_btn.png", "button/Star/star_btn_h.png", "button/Star/star_btn_p.png",
      "button/Star/star_btn_d.png"},
     Caption::None, nullptr, nullptr, nullptr, nullptr, nullptr, QT_TRANSLATE_NOOP("MainWindow", "Preferences"),
     false, false, Group::None,
     &M::btnSettings, nullptr, nullptr},
    {"SIGN OUT", Kind::Button, {285, 73, 78, 26}, HL_SET, Caption::Plain,
     QT_TRANSLATE_NOOP("MainWindow", "SIGN OUT"), kWhite11, kWhiteOff11,
     nullptr, nullptr, QT_TRANSLATE_NOOP("MainWindow", "Sign out"), false, false, Group::None, &M::btnSignout,
     nullptr, nullptr},

    {"channel list", Kind::BigCombo, {40, 73, 240, 26}, {}, Caption::None, nullptr, nullptr, nullptr, nullptr,
     nullptr, QT_TRANSLATE_NOOP("MainWindow", "Channel list"), true, false, Group::None, nullptr, nullptr,
     &M::comboChannel},
    {"quality", Kind::BigCombo, {35, 397, 213, 26}, {}, Caption::None, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, true, true, Group::None, nullptr, nullptr, &M::comboQuality},
    {"video source", Kind::VideoCombo, {34, 362, 120, 100},
     {"combo_box/combo_box_video_n.png", "combo_box/combo_box_video_h.png", "combo_box/combo_box_video_p.png",
      "combo_box/combo_box_video_d.png"},
     Caption::None, nullptr, nullptr, nullptr, nullptr, nullptr, QT_TRANSLATE_NOOP("MainWindow", "Video Source"),
     true, true, Group::None, nullptr,
     nullptr, nullptr},
};
// clang-format on

#undef HL_SET
#undef TAB_SET

// Starting at x 34, this ends the closed list at 363, level with the tabs and the right-hand
// buttons, which end at 362. It therefore runs under the Input Source button, which covers x 255
// to 362 in the same row.
constexpr int kVideoComboWidth = 329;
// Between the open source list and the bottom edge of the window's face.
constexpr int kSourceListBottomGap = 6;

// The path must not be null, since it is appended as a C string. Callers have to test optional
// entries first, as the Icon caption does for disabledIcon; the big drop-downs have empty image
// lists and never come here.
std::string skin(const char* path) {
    return std::string(":/res/transp/") + path;
}

QString skinPath(const char* path) {
    return QString::fromStdString(skin(path));
}

// The captions pass through the application's translation like every user text.
QString text(const char* caption) {
    // Finds captions that the table marked with QT_TRANSLATE_NOOP. That macro only tags the
    // literal for extraction, and its "MainWindow" context has to match the class whose tr is
    // called here, or the translation would not be found.
    return MainWindow::tr(caption);
}

} // namespace

// The span refers to the static table, so it stays valid for the whole run. Row order is creation
// order within each pass of the constructor, and Qt stacks later siblings above earlier ones, so
// moving a row can change which of two overlapping controls is on top.
std::span<const MainWindow::ControlRow> MainWindow::controlTable() {
    return kControls;
}

// The row's kind decides which member pointer is followed: button for Button, embedded for
// EmbeddedButton, combo for BigCombo. That one must be set in the table, as it is dereferenced
// without a test. Each widget gets this window as its parent, which deletes it.
void MainWindow::createControl(const ControlRow& row, RootServices* root) {
    QWidget* widget = nullptr;
    switch (row.kind) {
    case ControlKind::Button:
    case ControlKind::EmbeddedButton: {
        Button* button = nullptr;
        // Both kinds are then handled through the Button base, but each is stored through a
        // pointer of its own type, so the member keeps the exact class.
        if (row.kind == ControlKind::EmbeddedButton) {
            auto* embedded = new EmbeddedButton(this);
            this->*row.embedded = embedded;
            button = embedded;
        } else {
            button = new Button(this);
            this->*row.button = button;
        }
        // All four entries must be filled in for a button row. A button without a disabled look of
        // its own repeats another face: the desktop and game rows name their normal image again.
        button->setImages(skin(row.images[0]), skin(row.images[1]), skin(row.images[2]), skin(row.images[3]));
        // The table's size, whatever the images' (a missing image loads as a null one).
        button->setGeometry(row.geometry.x(), row.geometry.y(), row.geometry.width(), row.geometry.height());
        // The caption kind also decides which of the row's text fields are read. Rows with None or
        // Font leave caption and style null, so a new row of another kind has to supply them.
        switch (row.captionKind) {
        case CaptionKind::None: break;
        case CaptionKind::Margins:
            button->setTextStyled(text(row.caption), 0, 0, 120, 20, row.style, row.disabledStyle);
            break;
        // icon is required here, while disabledIcon may be null and then goes on as an empty path.
        // Preferences takes that route; Input Source names a separate black icon.
        case CaptionKind::Icon:
            button->setTextStyled(text(row.caption), row.style, row.disabledStyle, skinPath(row.icon),
                                  row.disabledIcon ? skinPath(row.disabledIcon) : QString());
            break;
        case CaptionKind::Plain: button->setTextStyled(text(row.caption), row.style, row.disabledStyle); break;
        // The cast is valid only because the rows with TabColours, the four tabs, are all of kind
        // EmbeddedButton. Giving this caption kind to a plain Button row would make it undefined
        // behaviour.
        case CaptionKind::TabColours:
            // Disabled (BROADCAST while live) in the readable grey of the disabled channel face.
            static_cast<EmbeddedButton*>(button)->setEmbeddedTextStyled(
                text(row.caption), row.style, 0xFFAAAAAA, 0xFFAAAAAA, 0xFFFFFFFF, 0xFF8C8C8C);
            break;
        // Sets only the font and colour and gives the button no text; the camera row is the one
        // that uses it.
        case CaptionKind::Font: {
            QFont font(QStringLiteral("Arial"), 6);
            font.setBold(true);
            button->setTextFont(font);
            button->setTextColor(Qt::white);
            break;
        }
        }
        // The four tabs go into one group, desktop and game into the other. The camera button is
        // in neither, although it also chooses something to capture.
        if (row.group == Group::Source)
            sourceGroup->addButton(button);
        else if (row.group == Group::Tab)
            tabGroup->addButton(button);
        widget = button;
        break;
    }
    // The channel and quality lists share this branch and are told apart by the member pointer, so
    // a third big list would be treated as a quality list unless it is tested for too.
    case ControlKind::BigCombo: {
        // Their popups are made when first opened.
        const bool channel = row.combo == &MainWindow::comboChannel;
        QComboBoxRightIcon* combo = ComboBoxCreateWithStyleBigRight(this, false, true);
        this->*row.combo = combo;
        combo->setGeometry(row.geometry);
        // The channel list shows at most 18 rows at once, the quality list 12. The quality popup
        // is also given a width of 440, against 213 for its closed face.
        combo->setMaxVisibleItems(channel ? 18 : 12);
        if (!channel)
            combo->setPopupWidth(440);
        // Open, the list stays on the window's face, as the source list does.
        combo->setPopupBottomLimit(kHeight - SkinShadow::kMargin - kSourceListBottomGap);
        widget = combo;
        break;
    }
    // This row has no member pointer set, because the method assigns comboVideoSource itself; the
    // widget is read back from there for the shared steps below.
    case ControlKind::VideoCombo:
        createVideoCombo(row, root);
        widget = comboVideoSource;
        break;
    }
    // From here on every kind is treated alike, so widget must have been set by the branch above.
    widget->setObjectName(QString::fromLatin1(row.name));
    if (row.tooltip)
        widget->setToolTip(text(row.tooltip));
    // An explicit hide keeps the control hidden when the window itself is shown; Qt would
    // otherwise show it along with its parent.
    if (row.hidden)
        widget->hide();
    // Page lists are indexed by page number less one, so entry 0 is PageBroadcast. showPage shows
    // everything in the list and then lets showInputSource decide on the Input Source button,
    // whose row is in it as well.
    if (row.pageBroadcast)
        pages[0].push_back(widget);
}

// Sets the list up at the row's own geometry first and widens it afterwards. The order matters
// towards the end: the new widths must be in place before the button faces are set for the second
// time.
void MainWindow::createVideoCombo(const ControlRow& row, RootServices* root) {
    // Choosing OwnersDelegate goes together with the ComboBoxDelegate installed on the list view
    // further down.
    comboVideoSource = new ComboBox(this, ComboBox::RowPainter::OwnersDelegate);
    ComboBox& combo = *comboVideoSource;
    combo.setListViewVisible(false);
    combo.setGeometry(row.geometry);
    combo.setButtonImages(skinPath(row.images[0]), skinPath(row.images[1]), skinPath(row.images[2]),
                          skinPath(row.images[3]));
    combo.setListViewImage(skinPath("combo_box/combo_box_bg2.png"));
    // The panel at the list's foot has no disabled image of its own, so the pressed one is passed
    // twice. Its caption is translated here, once, when the window is built.
    combo.setListViewDownpanelImage(
        skinPath("combo_box/combobox_buttondown.png"), skinPath("combo_box/combobox_buttondown_h.png"),
        skinPath("combo_box/combobox_buttondown_p.png"), skinPath("combo_box/combobox_buttondown_p.png"), 10,
        8, text(QT_TRANSLATE_NOOP("MainWindow", "Find out more about certified devices")));
    // Thirteen images: four states each for the up arrow, the down arrow and the scrub, then the
    // track. The scrub's last state reuses its normal image.
    const QString scroll = QStringLiteral(":/res/transp/scroll/v_small/");
    combo.setScrollImages(scroll + "scup.png", scroll + "scup_h.png", scroll + "scup_p.png", scroll + "scup_d.png",
                          scroll + "scdwn.png", scroll + "scdwn_h.png", scroll + "scdwn_p.png",
                          scroll + "scdwn_d.png", scroll + "scrub.png", scroll + "scrub_h.png",
                          scroll + "scrub_p.png", scroll + "scrub.png", scroll + "scroll_bk.png");
    // Sized in pixels, so the text keeps its proportion to the fixed-size button images whatever
    // the screen's DPI; the camera button's font is given in points instead.
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(12);
    combo.button()->setTextFont(font);
    combo.button()->setTextColor(Qt::white);
    // setItemDelegate does not take ownership, so the list view is also made the delegate's parent
    // and deletes it. root may be null here, as the window's constructor allows.
    combo.listView()->setItemDelegate(new ComboBoxDelegate(root, combo.listView()));
    // Widened to the row's full width, keeping its place and height. The faces are made at that width
    // (the middle column repeated), so the drop-down arrow at their right end keeps its shape.
    combo.m_buttonWidth = kVideoComboWidth;
    // The open list gets the same width as the closed face, so their edges line up.
    combo.m_listWidth = kVideoComboWidth;
    combo.resize(kVideoComboWidth, combo.height());
    // Not a leftover repeat: the first call came before the widths were changed, and this one
    // makes the faces again at 329.
    combo.setButtonImages(skinPath(row.images[0]), skinPath(row.images[1]), skinPath(row.images[2]),
                          skinPath(row.images[3]));
    // The height is the combo's current one, not the 100 in the row. The limit set next is a
    // height measured from the row's top, unlike the window position given to the big lists: 519 -
    // 6 - 362 leaves 151, less the shadow margin.
    combo.setGeometry(row.geometry.x(), row.geometry.y(), kVideoComboWidth, combo.height());
    // Open, the list ends above the face's bottom edge, the link at its foot whole.
    combo.setOpenHeightLimit(kHeight - SkinShadow::kMargin - kSourceListBottomGap - row.geometry.y());
    combo.setListViewVisible(false);
}
