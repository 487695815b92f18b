/*
 * Shows a small panel with an enabling box and four sliders, for three factors and an angle, and
 * passes each change to an observer. The public setters write the value label first and then move
 * the control; the control's change event reads the value back, rewrites the label and calls the
 * observer, so a change made by code is reported like one by the user. Factors are held as steps
 * of 1/512 and the angle as whole degrees, while the observer gets plain factors and radians.
 * Closing only hides the panel, so its values last as long as the object.
 */
#include "gui/adjust/ColorCorrectionWindow.h"

#include "gui/adjust/DialogBackground.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/SkinCache.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/TextStyle.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The arc cosine of 0 is a quarter turn, pi/2, so dividing it by 90 gives the radians in one
// degree.
const double kDegreesToRadians = std::acos(0.0) / 90;
const double kRadiansToDegrees = 90 / std::acos(0.0);

// One step is 1/512, so the range of 0 to 1024 covers factors from 0.0 to 2.0 with 1.0 in the
// middle. The getters hold the same step as a literal and must change along with this.
constexpr int kFactorSteps = 512; // slider steps per 1.0
constexpr int kFactorMax = 1024;
constexpr int kAngleMax = 180;

const QString kSkin = QStringLiteral(":/res/transp/");

// The slider position of a factor: the nearest step, clamped to the range so that no value the
// settings hold can overflow the conversion.
int factorSteps(double factor) {
    // NaN and negative infinity end at 0, since neither is greater than 0; positive infinity goes
    // to the top.
    if (!std::isfinite(factor))
        return factor > 0 ? kFactorMax : 0;
    // Adding a half before the cast cuts off the fraction rounds to the nearest step: 0.7 gives
    // 358.9 and so 358. A factor of 5.0 is held at 1024.
    const double steps = std::clamp(factor * kFactorSteps + 0.5, 0.0, double(kFactorMax));
    return static_cast<int>(steps);
}

int angleDegrees(double radians) {
    if (!std::isfinite(radians))
        return 0;
    // Clamping first keeps the rounding within int for huge input. A value of 1.5708 becomes 90.
    return static_cast<int>(std::lround(std::clamp(radians * kRadiansToDegrees, -360.0, 360.0)));
}

} // namespace

// The observer is kept as a plain pointer and called without a null check, already during
// construction when a starting value differs from the controls' own. It must therefore be ready
// before and stay alive as long as the panel can change.
ColorCorrectionWindow::ColorCorrectionWindow(IObserver* observer, bool enabled, double general, double luma,
                                             double chroma, double angle, QWidget* parent)
    : CustomDialog(parent), observer(observer) {
    QImage face = SkinCache::instance().image(kSkin + "ColorCorrectionWnd/ColorCorrectionDlg.png");
    {
        // The title is painted into the picture once, so paintEvent has only one pixmap to draw.
        // The inner block ends the painter before the image is converted.
        QPainter painter(&face);
        painter.drawImage(QPoint(32, 34),
                          TextStyle::style_label_white.GenerateTextImage(tr("COLOR CORRECTION")));
    }
    background = QPixmap::fromImage(face);

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_MouseTracking);
    setGeometry(0, 0, background.width(), background.height());
    DesktopHandler::CreateInstance()->CenterWindowToMonitor(this, this);

    enableBox = new CheckBox(this);
    const std::string box = ":/res/transp/button/check_box/";
    enableBox->setImages(box + "check_box_C.png", box + "check_box_C_H.png", box + "check_box_C_D.png",
                         box + "check_box_U.png", box + "check_box_U_H.png", box + "check_box_U_D.png");
    enableBox->setTextStyled(tr("Enable Color Correction"), &TextStyle::style_check_box_gray);
    enableBox->move(51, 333);
    enableBox->setChangedEvent(&m_enabledHandler);

    // The three factors start at 512 steps, which is 1.0, with a snap distance of 20 steps, or
    // about 0.04. The angle starts at 0 with a distance of 6 degrees.
    generalSlider = makeSlider(51, 0, kFactorMax, kFactorSteps, 20, &m_generalHandler);
    lumaSlider = makeSlider(115, 0, kFactorMax, kFactorSteps, 20, &m_lumaHandler);
    chromaSlider = makeSlider(179, 0, kFactorMax, kFactorSteps, 20, &m_chromaHandler);
    shiftSlider = makeSlider(243, -kAngleMax, kAngleMax, 0, 6, &m_shiftHandler);
    // Each caption keeps to its slider's column, on two lines where one is too long.
    makeCaption(tr("video level"), 51);
    makeCaption(tr("luma level"), 115);
    makeCaption(tr("chroma level"), 179);
    makeCaption(tr("chroma shift"), 243);
    generalValue = makeValueLabel(QRect(QPoint(53, 83), QPoint(84, 94)));
    lumaValue = makeValueLabel(QRect(QPoint(117, 83), QPoint(148, 94)));
    chromaValue = makeValueLabel(QRect(QPoint(181, 83), QPoint(212, 94)));
    shiftValue = makeValueLabel(QRect(QPoint(245, 83), QPoint(272, 94)));

    const std::string skin = ":/res/transp/";
    btnClose = new Button(this);
    btnClose->setImages(skin + "close.png", skin + "close_h.png", skin + "close_p.png", skin + "close_d.png");
    btnClose->move(background.width() - 51, 35);
    btnClose->setToolTip(tr("Close"));
    btnClose->setPressedEvent(&m_closeHandler);
    const std::string blue = skin + "button/button_blue_20h/";
    btnReset = new Button(this);
    btnReset->setImages(blue + "normal.png", blue + "hight.png", blue + "pressed.png", blue + "disabled.png");
    btnReset->setTextStyled(tr("RESET"), &TextStyle::style_button_colored_11);
    btnReset->move(background.width() - 118, 331);
    btnReset->setToolTip(tr("Back to the picture as it comes in"));
    btnReset->setPressedEvent(&m_resetHandler);

    // The handlers are bound: every control whose value changes reports it from here on.
    SetEnabled(enabled);
    SetGeneralFactor(general);
    SetLumaFactor(luma);
    SetChromaFactor(chroma);
    SetChromaAngleShift(angle);
}

ColorCorrectionWindow::~ColorCorrectionWindow() {
    // The controls are children and go after this body: keep them from calling back into it.
    for (Slider* slider : {generalSlider, lumaSlider, chromaSlider, shiftSlider})
        slider->m_valueChangedEvent = nullptr;
    enableBox->setChangedEvent(nullptr);
    btnClose->setPressedEvent(nullptr);
    btnReset->setPressedEvent(nullptr);
}

Slider* ColorCorrectionWindow::makeSlider(int x, int minimum, int maximum, int value, int snapDistance,
                                          HandledEvent* changed) {
    auto* slider = new Slider(Qt::Vertical, this);
    slider->setGeometry(x, 95, 0, 0); // the images size it
    slider->setBackgroundImage(kSkin + "vertical_slider_bg.png");
    slider->setCarriageImage(kSkin + "vertical_slider_btn_n.png", kSkin + "vertical_slider_btn_p.png",
                             kSkin + "vertical_slider_btn_h.png", kSkin + "vertical_slider_btn_d.png");
    slider->setRange(minimum, maximum);
    // Set before the change event is bound, so this starting value is not reported to the
    // observer. It also serves as the snap point.
    slider->setValue(value);
    slider->setSnap(value, snapDistance);
    slider->m_valueChangedEvent = changed;
    return slider;
}

void ColorCorrectionWindow::makeCaption(const QString& text, int sliderX) {
    auto* label = new Label(this);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(10);
    label->setFont(font);
    QPalette pal = label->palette();
    // All three colour groups are set because Qt otherwise takes another text colour when the
    // window is inactive or disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    label->setText(text);
    // Wider than the slider and centred around it by the offset of 11. The columns are 64 pixels
    // apart and a caption takes 62, so neighbours keep 2 pixels between them.
    label->setGeometry(sliderX - 11, 54, 62, 27);
}

Label* ColorCorrectionWindow::makeValueLabel(const QRect& geometry) {
    auto* label = new Label(this);
    QFont font(QStringLiteral("Arial"));
    font.setWeight(QFont::Normal);
    font.setPixelSize(9);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Active, QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Inactive, QPalette::WindowText, Qt::white);
    // SyncEnabled disables the value labels together with the sliders, and this grey is what then
    // shows it.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    label->setPalette(pal);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(geometry);
    return label;
}

bool ColorCorrectionWindow::GetEnabled() const {
    return enableBox->checkState() == Qt::Checked;
}

double ColorCorrectionWindow::GetGeneralFactor() const {
    // The literal is 1/512, which a double holds exactly: 512 steps give 1.0 and 1024 give 2.0
    // with no rounding error.
    return generalSlider->value() * 0.001953125;
}

double ColorCorrectionWindow::GetLumaFactor() const {
    return lumaSlider->value() * 0.001953125;
}

double ColorCorrectionWindow::GetChromaFactor() const {
    return chromaSlider->value() * 0.001953125;
}

double ColorCorrectionWindow::GetChromaAngleShift() const {
    // The slider counts degrees and callers expect radians, so a position of 90 returns about
    // 1.5708.
    return shiftSlider->value() * kDegreesToRadians;
}

void ColorCorrectionWindow::SetEnabled(bool enabled) {
    // Called directly as well as from the change event, because a box that already has this state
    // reports no change and the sliders would keep their old look.
    SyncEnabled(enabled);
    enableBox->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
}

void ColorCorrectionWindow::SetGeneralFactor(double factor) {
    // The label takes the exact factor first. If the slider then moves, its event rewrites the
    // label from the step: 0.7 lands on step 358 and shows 0.6992. If it already stood there, the
    // label keeps 0.7000.
    SyncGeneralFactor(factor);
    generalSlider->setValue(factorSteps(factor));
}

void ColorCorrectionWindow::SetLumaFactor(double factor) {
    SyncLumaFactor(factor);
    lumaSlider->setValue(factorSteps(factor));
}

void ColorCorrectionWindow::SetChromaFactor(double factor) {
    SyncChromaFactor(factor);
    chromaSlider->setValue(factorSteps(factor));
}

void ColorCorrectionWindow::SetChromaAngleShift(double radians) {
    // Rounded once and used for both, so the label and the slider start from the same whole
    // degree.
    const int degrees = angleDegrees(radians);
    SyncChromaAngleShift(degrees);
    shiftSlider->setValue(degrees);
}

void ColorCorrectionWindow::SyncEnabled(bool enabled) {
    // The enabling box is left out, or it could not be ticked again. The captions and the buttons
    // stay as they are too.
    for (QWidget* control : std::initializer_list<QWidget*>{generalSlider, lumaSlider, chromaSlider, shiftSlider,
                                                            generalValue, lumaValue, chromaValue, shiftValue})
        control->setEnabled(enabled);
}

void ColorCorrectionWindow::SyncGeneralFactor(double factor) {
    // One slider step is about 0.002, so four decimals make neighbouring positions readable as
    // different values.
    generalValue->setText(QStringLiteral("%1").arg(factor, 0, 'f', 4));
}

void ColorCorrectionWindow::SyncLumaFactor(double factor) {
    lumaValue->setText(QStringLiteral("%1").arg(factor, 0, 'f', 4));
}

void ColorCorrectionWindow::SyncChromaFactor(double factor) {
    chromaValue->setText(QStringLiteral("%1").arg(factor, 0, 'f', 4));
}

void ColorCorrectionWindow::SyncChromaAngleShift(int degrees) {
    shiftValue->setText(QStringLiteral("%1").arg(degrees));
}

// The widgets follow the box before the observer is told, so the panel already shows the new state
// when the observer runs.
void ColorCorrectionWindow::checkEnabledChanged() {
    const bool enabled = GetEnabled();
    SyncEnabled(enabled);
    observer->OnEnabledChanged(enabled);
}

void ColorCorrectionWindow::sliderGeneralFactorChanged() {
    // Read back from the slider, so the label and the observer get the same value, a whole number
    // of steps.
    const double factor = GetGeneralFactor();
    SyncGeneralFactor(factor);
    observer->OnGeneralFactorChanged(factor);
}

void ColorCorrectionWindow::sliderLumaFactorChanged() {
    const double factor = GetLumaFactor();
    SyncLumaFactor(factor);
    observer->OnLumaFactorChanged(factor);
}

void ColorCorrectionWindow::sliderChromaFactorChanged() {
    const double factor = GetChromaFactor();
    SyncChromaFactor(factor);
    observer->OnChromaFactorChanged(factor);
}

void ColorCorrectionWindow::sliderChromaAngleShiftChanged() {
    const int degrees = shiftSlider->value();
    SyncChromaAngleShift(degrees);
    // The label shows whole degrees while the observer is given the same angle in radians.
    observer->OnChromaAngleShiftChanged(degrees * kDegreesToRadians);
}

void ColorCorrectionWindow::btnClosePressed() {
    // Neither deletes the panel nor tells the observer, so the correction stays as set.
    setVisible(false);
}

// Goes through the setters, so each control that really moves reports to the observer and those
// already neutral stay silent. The enabling box is not touched.
void ColorCorrectionWindow::btnResetPressed() {
    SetGeneralFactor(1.0);
    SetLumaFactor(1.0);
    SetChromaFactor(1.0);
    SetChromaAngleShift(0.0);
}

void ColorCorrectionWindow::reject() {
    // A close from the window manager ends up here: the panel is only hidden, as the stop does.
    btnClosePressed();
}

QRect ColorCorrectionWindow::captionRect() const {
    // A QRect built from two points includes both, so the strip is 60 pixels high and leaves 25
    // free on either side.
    return QRect(QPoint(25, 0), QPoint(width() - 26, 59));
}

QSize ColorCorrectionWindow::sizeHint() const {
    return background.size();
}

void ColorCorrectionWindow::keyPressEvent(QKeyEvent* event) {
    // QDialog answers Escape with reject, which would hide the panel. Returning here keeps it
    // open, and other keys go on as usual.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void ColorCorrectionWindow::paintEvent(QPaintEvent* event) {
    // The dialog's own painting runs only if the helper returns true.
    if (paintDialogBackground(*this, *event, background))
        QDialog::paintEvent(event);
}
