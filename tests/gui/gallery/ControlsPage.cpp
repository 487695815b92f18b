/*
 * Builds one fixed page that holds the input widgets side by side in three columns, each in a
 * known state for a picture or for trying out by hand. The helpers above the constructor set up
 * widgets that occur more than once, and the constructor gives them their positions, values and
 * sample rows. Widgets needed later are kept in fields, while the muted meter and the disabled
 * ones are reachable only as children of the page. The list of the drop-down stays closed until
 * openDropDown() is called, and the destructor takes care of the order between the device list and
 * its model.
 */
#include "ControlsPage.h"

#include "BasePage.h"

#include "gui/widgets/CheckBox.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/DeviceListModel.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/EditHotKey.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/ListView.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/StyledComboBox.h"
#include "gui/widgets/TextStyle.h"
#include "gui/widgets/UvMeter.h"
#include "settings/ShortCutParameters.h"

#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QListView>
#include <QPixmap>

namespace {

const QString kCombo = QStringLiteral(":/res/transp/combo_box/");
const QString kScroll = QStringLiteral(":/res/transp/scroll/v_small/");
const QString kMeter = QStringLiteral(":/res/transp/AudioMixWnd/");
// A std::string, unlike the paths above, because the check-box pictures are passed on as
// std::string.
const std::string kCheck = ":/res/transp/button/check_box/";

// Loads the pictures of one direction and sets the level and the peak in one chain, which works
// because each setter returns the meter. The caller still has to set the geometry.
UvMeter* meter(QWidget* parent, bool vertical, double level, double peak) {
    auto* uv = new UvMeter(parent);
    const QString v = vertical ? QStringLiteral("uvmeter_v_") : QStringLiteral("uvmeter_h_");
    uv->SetStyle(vertical ? UvMeter::UV_VERTICAL : UvMeter::UV_HORIZONTAL)
        ->SetImageColor(QImage(kMeter + v + (vertical ? "col.png" : "color.png")))
        ->SetImageGray(QImage(kMeter + v + "gray.png"))
        ->SetImageDark(QImage(kMeter + (vertical ? "uvmeter_v_dark.png" : "uvmeter_h_d_gray.png")))
        ->SetImagePeek(QImage(kMeter + v + "peek.png"))
        ->SetImagePeekBlack(QImage(kMeter + v + "peek_black.png"))
        ->SetVolume(level)
        ->SetVolumeMaxTick(peak);
    return uv;
}

CheckBox* checkBox(QWidget* parent, const QString& text, bool on, QPoint at) {
    auto* box = new CheckBox(parent);
    box->move(at);
    box->resize(0, 0);
    box->setImages(kCheck + "check_box_C.png", kCheck + "check_box_C_H.png", kCheck + "check_box_C_D.png",
                   kCheck + "check_box_U.png", kCheck + "check_box_U_H.png", kCheck + "check_box_U_D.png");
    box->setTextStyled(text, &TextStyle::style_label_white_14);
    box->setChecked(on);
    return box;
}

void caption(QWidget* parent, const QString& text, QPoint at) {
    auto* label = new Label(parent);
    label->setGeometry(QRect(at, QSize(200, 18)));
    label->setText(text);
}

// Takes the QComboBox base, so it serves the editable and the read-only combo boxes alike and
// gives them the same three rows for comparison.
void fill(QComboBox* combo, QPoint at) {
    combo->addItems({QStringLiteral("1280x720"), QStringLiteral("1920x1080"), QStringLiteral("640x360")});
    combo->setGeometry(QRect(at, QSize(160, 24)));
}

} // namespace

ControlsPage::ControlsPage(QWidget* parent) : QWidget(parent) {
    setUpGalleryPage(*this);
    // Lets a click on the empty background take the keyboard focus. A plain QWidget accepts none,
    // so the edits and the hot-key field could not be left by clicking beside them.
    setFocusPolicy(Qt::ClickFocus);

    // Left column: meters, slider, check boxes and edits; the drop-down goes last so it opens over them.
    caption(this, QStringLiteral("Level meters"), QPoint(20, 10));
    horizontalMeter = meter(this, false, -15.0, -6.0);
    horizontalMeter->setGeometry(20, 34, 145, 11);
    // Has a higher level and peak than the meter above it, so the effect of muting can be seen
    // against a meter that is not muted.
    auto* muted = meter(this, false, -3.0, 0.0);
    muted->SetMute(true);
    muted->setGeometry(20, 52, 145, 11);
    verticalMeter = meter(this, true, -20.0, -10.0);
    verticalMeter->setGeometry(20, 74, 10, 252);

    slider = new Slider(Qt::Vertical, this);
    slider->setBackgroundImage(QStringLiteral(":/res/transp/vertical_slider_bg.png"));
    slider->setCarriageImage(QStringLiteral(":/res/transp/vertical_slider_btn_n.png"),
                             QStringLiteral(":/res/transp/vertical_slider_btn_h.png"),
                             QStringLiteral(":/res/transp/vertical_slider_btn_p.png"),
                             QStringLiteral(":/res/transp/vertical_slider_btn_d.png"));
    slider->setRange(0, 1024);
    // 512 is the middle of the range 0 to 1024. The value set next, 700, lies 188 above it, so the
    // carriage stands clearly off the centre.
    slider->setSnap(512, 20);
    slider->setValue(700);
    slider->move(50, 74);

    checked = checkBox(this, QStringLiteral("Ticked"), true, QPoint(170, 80));
    unchecked = checkBox(this, QStringLiteral("Not ticked"), false, QPoint(170, 104));
    auto* disabledBox = checkBox(this, QStringLiteral("Disabled"), true, QPoint(170, 128));
    disabledBox->setEnabled(false);

    caption(this, QStringLiteral("Digits only"), QPoint(170, 160));
    digits = new Edit(this);
    digits->setOnlyDigital(true);
    digits->setGeometry(170, 180, 110, 20);
    digits->setText(QStringLiteral("3500"));

    caption(this, QStringLiteral("Hot key"), QPoint(170, 210));
    hotKey = new EditHotKey(this);
    // Only the key code and the two defaults are filled in here, and the other members keep what
    // the structure starts with. The data is complete before it is handed to the field.
    settings::ShortCutParameters stored;
    stored.keyCode = -1;
    stored.defaultModifiers = Qt::ShiftModifier | Qt::ControlModifier;
    stored.defaultKeyCode = 96;
    hotKey->setHotKeyData(stored);
    hotKey->setGeometry(170, 230, 110, 20);

    // Middle column: the style-sheet combo boxes and the device list.
    caption(this, QStringLiteral("Style-sheet combo boxes"), QPoint(300, 10));
    editableCombo = ComboBoxCreateWithStyle(this, true);
    fill(editableCombo, QPoint(300, 34));
    readOnlyCombo = ComboBoxCreateWithStyle(this, false);
    fill(readOnlyCombo, QPoint(300, 66));
    bigRightCombo = ComboBoxCreateWithStyleBigRight(this, true);
    bigRightCombo->addItem(QIcon(QPixmap(QStringLiteral(":/res/transp/vry.png"))), QStringLiteral("Verified"));
    bigRightCombo->setGeometry(300, 98, 200, 30);
    auto* disabledCombo = ComboBoxCreateWithStyle(this, false);
    fill(disabledCombo, QPoint(300, 138));
    disabledCombo->setEnabled(false);

    caption(this, QStringLiteral("Devices"), QPoint(300, 174));
    // The page has to own the model, since QListView::setModel() does not take ownership. The
    // first two rows go in through addItemDev() and the third through addItem() with an icon, so
    // the view shows rows of both kinds.
    devices = std::make_unique<DeviceListModel>();
    devices->addItemDev(QStringLiteral("USB camera"), QStringLiteral("/dev/video0"), QStringLiteral("v0"));
    devices->addItemDev(QStringLiteral("Capture card"), QStringLiteral("/dev/video2"), QStringLiteral("v2"));
    devices->addItem(QIcon(QPixmap(QStringLiteral(":/res/transp/vry.png"))), QStringLiteral("Screen"),
                     QStringLiteral("screen"));
    deviceList = new QListView(this);
    deviceList->setModel(devices.get());
    deviceList->setGeometry(300, 196, 200, 90);

    // Right column: the skinned drop-down, open over more rows than fit, so its scroll bar shows.
    caption(this, QStringLiteral("Drop-down"), QPoint(560, 10));
    dropDown = new ComboBox(this);
    dropDown->move(560, 34);
    dropDown->setButtonImages(kCombo + "combo_box_video_n.png", kCombo + "combo_box_video_h.png",
                              kCombo + "combo_box_video_p.png", kCombo + "combo_box_video_d.png");
    // The arguments are positional and of one type, so two swapped pictures would still compile
    // and show up only on the screen. They come as four files each for scup, scdwn and scrub,
    // followed by the single scroll_bk.
    dropDown->setScrollImages(kScroll + "scup.png", kScroll + "scup_h.png", kScroll + "scup_p.png",
                              kScroll + "scup_d.png", kScroll + "scdwn.png", kScroll + "scdwn_h.png",
                              kScroll + "scdwn_p.png", kScroll + "scdwn_d.png", kScroll + "scrub.png",
                              kScroll + "scrub_h.png", kScroll + "scrub_p.png", kScroll + "scrub_d.png",
                              kScroll + "scroll_bk.png");
    dropDown->setListViewImage(kCombo + "combo_box_bg2.png");
    for (int i = 1; i <= 12; ++i)
        dropDown->addItem(QStringLiteral("Camera %1").arg(i), QStringLiteral("cam%1").arg(i));
    dropDown->correctListViewImage();
    // Rows count from 0 but the captions from 1, so row 0 is "Camera 1" with the value "cam1".
    dropDown->setCurrentRow(0);
    // Puts the drop-down on top of its sibling widgets, whatever order they were created in.
    dropDown->raise();
}

ControlsPage::~ControlsPage() {
    // Members are destroyed before the QWidget base deletes its children, so without this line the
    // model would go while the view still uses it. A deleted child leaves its parent's list, so it
    // is not deleted a second time.
    delete deviceList; // before its model
}

// The check makes a call with the list already open do nothing, so the button's handler does not
// run again on an open list.
void ControlsPage::openDropDown() {
    if (!dropDown->listView()->isVisible())
        dropDown->btnShowListViewPressed();
}
