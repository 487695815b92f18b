/*
 * Runs a frameless dialog whose whole face, labels included, is painted once in the constructor
 * and only copied to the screen later. InitMediaTypes loads a camera's formats into the two lists;
 * each choice is then recorded in the MediaTypeGroups member, from which GetMediaType answers. The
 * buttons, Escape and an outside close all end the dialog through done() with their own code.
 */
#include "gui/preferences/CamPropertiesWindow.h"

#include "gui/preferences/ColouredButton.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/DesktopHandler.h"
#include "gui/widgets/ImageUtils.h"
#include "gui/widgets/StyledComboBox.h"
#include "gui/widgets/TextStyle.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

} // namespace

CamPropertiesWindow::CamPropertiesWindow(QWidget* parent) : CustomDialog(parent) {
    QImage face = PrepareWindowImage(317, 222, 45);
    {
        // The inner scope ends the painter before the image is turned into a pixmap.
        QPainter painter(&face);
        painter.drawImage(QPoint(40, 74), TextStyle::style_label_white_11.GenerateTextImage(tr("CAM PROPERTIES")));
        const QImage size = TextStyle::style_label_gray.GenerateTextImage(tr("Size"));
        // Both labels are right-aligned to x = 110, ten pixels before the lists: a text 30 pixels
        // wide starts at 80.
        painter.drawImage(QPoint(110 - size.width(), 100), size);
        const QImage space = TextStyle::style_label_gray.GenerateTextImage(tr("Color Space"));
        painter.drawImage(QPoint(110 - space.width(), 124), space);
    }
    background = QPixmap::fromImage(face);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    // Lets the transparent parts of the face show what lies behind the window.
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(0, 0, background.width(), background.height());
    DesktopHandler::CreateInstance()->CenterWindowToMonitor(this);

    btnClose = new Button(this);
    btnClose->move(buttonClosePos());
    btnClose->setImages(":/res/transp/close.png", ":/res/transp/close_h.png", ":/res/transp/close_p.png",
                        ":/res/transp/close_d.png");
    btnSave = makeColouredButton(this, "button_green_20h", QRect(160, 157, 100, 26), tr("SAVE"),
                             ":/res/transp/Icon/mark_norm.png");
    btnCancel = makeColouredButton(this, "button_red_20h", QRect(55, 157, 100, 26), tr("CANCEL"),
                               ":/res/transp/Icon/cross_norm.png");

    QFont font(QStringLiteral("Arial"));
    font.setWeight(QFont::Normal);
    font.setPixelSize(9);
    comboVideoFormat = ComboBoxCreateWithStyle(this, false);
    comboVideoFormat->setGeometry(120, 120, 128, 20);
    comboVideoFormat->setFont(font);
    // QComboBox emits activated only for the user's own choice, so filling the lists from code
    // does not call these slots.
    connect(comboVideoFormat, &QComboBox::activated, this, &CamPropertiesWindow::comboVideoFormatChanged);
    comboMediaType = ComboBoxCreateWithStyle(this, false);
    comboMediaType->setGeometry(120, 95, 128, 20);
    comboMediaType->setFont(font);
    connect(comboMediaType, &QComboBox::activated, this, &CamPropertiesWindow::comboMediaTypeChanged);

    btnClose->setPressedEvent(&closeHandler);
    btnSave->setPressedEvent(&saveHandler);
    btnCancel->setPressedEvent(&cancelHandler);
}

CamPropertiesWindow::~CamPropertiesWindow() = default; // the controls are children

// Call it for each camera before the dialog is shown. The order matters: the groups must know the
// types before either list is filled, and the second list depends on the chosen format.
void CamPropertiesWindow::InitMediaTypes(const MediaTypeGroups::Types& types, std::shared_ptr<MediaTypeBase> current) {
    groups.init(types, current);
    groups.fillFormats(*comboVideoFormat);
    FillComboMediaType();
}

void CamPropertiesWindow::FillComboMediaType() { groups.fillTypes(*comboMediaType); }

// The type list belongs to one format, so a new format means refilling it.
void CamPropertiesWindow::comboVideoFormatChanged(int index) {
    groups.chooseFormat(index);
    FillComboMediaType();
}

void CamPropertiesWindow::comboMediaTypeChanged(int index) { groups.chooseType(index); }

// The corner points are inclusive: at a width of 317 the strip covers x 25 to 291 and y 0 to 64.
QRect CamPropertiesWindow::captionRect() const { return QRect(QPoint(25, 0), QPoint(width() - 26, 64)); }

// QDialog's own reject ends with 0, which is kSave here, so a close from outside would be taken
// for a save.
void CamPropertiesWindow::reject() { done(kClose); }

void CamPropertiesWindow::keyPressEvent(QKeyEvent* event) {
    // Escape is CANCEL here, never the SAVE code a plain dialog's reject would give.
    if (event->key() == Qt::Key_Escape) {
        done(kCancel);
        return;
    }
    CustomDialog::keyPressEvent(event);
}

void CamPropertiesWindow::paintEvent(QPaintEvent* event) {
    const QRect area = event->rect();
    if (area.size() == QSize(10, 18))
        return;
    // Source and target are the same rectangle, so just the exposed part is copied, unscaled.
    QPainter painter(this);
    painter.drawPixmap(area, background, area);
}
