/*
 * Draws and runs one row of the device's input list, for a video input with two media-type lists
 * or an audio input with left and right channel lists. SetInputInfo fixes the kind of row, then
 * InitMediaTypes or InitAudioSettings fills its lists. A click on an unselected row, or a list
 * choice on the selected one, emits checked(this). A row changes only its own state, so
 * unselecting the previous row is left to other code calling SelectItem(false). The lamp pictures
 * are shared by the rows; the scroll area's background follows at the end.
 */
#include "gui/preferences/DeviceConfInputItemWidget.h"

#include "gui/widgets/ImageUtils.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/SkinCache.h"
#include "gui/widgets/StyledComboBox.h"

#include <QComboBox>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

// Each kind's picture is a lamp: lit on the selected row, the one whose input is in use, and
// unlit on every other. Both faces keep the picture's shape.
struct DeviceConfInputLamp {
    QPixmap lit;
    QPixmap unlit;
};

namespace {

using Lamp = DeviceConfInputLamp;

const QString kFolder = QStringLiteral(":/res/transp/DeviceConfigWnd/");

struct InputPictures {
    Lamp sdi;
    Lamp hdmi;
    Lamp svideo;
    Lamp analog;
};

// Recolours a picture but keeps its outline: SourceIn takes the colour from the gradient and the
// opacity from the picture, so soft edges stay soft. The format needs an alpha channel for this.
QPixmap lampFace(const QImage& shape, QColor colour) {
    QImage face = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&face);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The shade runs over the full height, from a lighter tone at the top to a darker one at the
    // bottom.
    QLinearGradient shade(0, 0, 0, face.height());
    shade.setColorAt(0, colour.lighter(130));
    shade.setColorAt(1, colour.darker(130));
    painter.fillRect(face.rect(), shade);
    return QPixmap::fromImage(face);
}

// Loaded by the first row, shared by all.
const InputPictures& pictures() {
    // A function static is built at the first call and not at program start, when no QPixmap may
    // be made because the application object does not exist yet.
    static const InputPictures loaded = [] {
        auto load = [](const char* name) {
            const QImage shape = SkinCache::instance().image(kFolder + QLatin1String(name));
            // A missing picture gives two null pixmaps; the row then works with an empty lamp.
            if (shape.isNull())
                return Lamp{};
            return Lamp{lampFace(shape, QColor(0x1F, 0xB4, 0x4A)), lampFace(shape, QColor(0x4A, 0x4F, 0x57))};
        };
        // The order must follow the fields of InputPictures, as the values are matched by
        // position.
        return InputPictures{load("sdi_input.png"), load("hdmi_input.png"), load("svideo_input.png"),
                             load("analog_audio_input.png")};
    }();
    return loaded;
}

// DVI shares the HDMI picture and DV1394 the S-Video one; the remaining kinds get the SDI picture.
// The reference points into the static set, so a row may keep its address.
const Lamp& lampOf(SVideoInputInfo::EType kind) {
    switch (kind) {
    case SVideoInputInfo::HDMI:
    case SVideoInputInfo::DVI:
        return pictures().hdmi;
    case SVideoInputInfo::SVideo:
    case SVideoInputInfo::DV1394:
        return pictures().svideo;
    default:
        return pictures().sdi;
    }
}

// Here the fallback is the analog picture, while embedded and AES/EBU inputs share the SDI one.
const Lamp& lampOf(SAudioInputInfo::EType kind) {
    switch (kind) {
    case SAudioInputInfo::Embedded:
    case SAudioInputInfo::SDI:
    case SAudioInputInfo::AESEBU:
        return pictures().sdi;
    case SAudioInputInfo::HDMI:
        return pictures().hdmi;
    default:
        return pictures().analog;
    }
}

QFont font(QFont::Weight weight, int pixelSize) {
    QFont f(QStringLiteral("Arial"));
    f.setWeight(weight);
    f.setPixelSize(pixelSize);
    return f;
}

Label* textLabel(QWidget* parent, const QRect& place, const QString& text, Qt::Alignment alignment) {
    auto* label = new Label(parent);
    label->setFont(font(QFont::Bold, 11));
    label->setGeometry(place);
    label->setAlignment(alignment);
    label->setText(text);
    return label;
}

QComboBox* list(QWidget* parent, const QRect& place) {
    QComboBox* combo = ComboBoxCreateWithStyle(parent, false);
    combo->setGeometry(place);
    combo->setMaxVisibleItems(16);
    combo->setFont(font(QFont::Normal, 9));
    // An explicit hide keeps the list hidden when the row itself is shown; SetInputInfo decides
    // later which lists appear.
    combo->hide();
    return combo;
}

} // namespace

DeviceConfInputItemWidget::DeviceConfInputItemWidget(QWidget* parent)
    : QWidget(parent),
      background(QPixmap::fromImage(SkinCache::instance().image(kFolder + QStringLiteral("inputItem_bg.png")))) {
    // Loads the shared lamps while the first row is built, so that later rows find them ready.
    pictures();
    setAttribute(Qt::WA_TranslucentBackground);
    // The row takes the size of its picture and falls back to the fixed size when the picture is
    // missing.
    resize(background.isNull() ? QSize(kWidth, kHeight) : background.size());
    labelImage = new Label(this);
    labelImage->setToolTip(tr("The lit lamp marks the input in use: click a row to use its input"));
    labelName = textLabel(this, QRect(50, 20, 160, 40), QString(), Qt::AlignLeft | Qt::AlignVCenter);
    labelLeft = textLabel(this, QRect(145, 10, 50, 26), tr("Left"), Qt::AlignRight | Qt::AlignVCenter);
    labelRight = textLabel(this, QRect(145, 35, 50, 26), tr("Right"), Qt::AlignRight | Qt::AlignVCenter);
    labelLeft->hide();
    labelRight->hide();
    comboVideoFormat = list(this, QRect(140, 30, 125, 20));
    comboMediaType = list(this, QRect(140, 5, 125, 20));
    comboRight = list(this, QRect(200, 30, 64, 20));
    comboLeft = list(this, QRect(200, 5, 64, 20));
    connect(comboVideoFormat, &QComboBox::activated, this, &DeviceConfInputItemWidget::comboVideoFormatChanged);
    connect(comboMediaType, &QComboBox::activated, this, &DeviceConfInputItemWidget::comboMediaTypeChanged);
    connect(comboRight, &QComboBox::activated, this, &DeviceConfInputItemWidget::comboRightChanged);
    connect(comboLeft, &QComboBox::activated, this, &DeviceConfInputItemWidget::comboLeftChanged);
}

DeviceConfInputItemWidget::~DeviceConfInputItemWidget() = default; // the controls are children

// A kind replaces the stored one; null keeps it and just redraws the lamp for a changed selection.
// Before the first SetInputInfo there is no kind, so nothing is drawn.
void DeviceConfInputItemWidget::showLamp(const DeviceConfInputLamp* kind) {
    if (kind)
        lamp = kind;
    if (!lamp)
        return;
    const QPixmap& picture = selected ? lamp->lit : lamp->unlit;
    labelImage->setPixmap(picture);
    // Centred vertically: in a row 80 pixels high, a picture of 30 starts at y = 25.
    labelImage->setGeometry(10, (height() - picture.height()) / 2, picture.width(), picture.height());
}

void DeviceConfInputItemWidget::showChannelLists(bool shown) {
    for (QWidget* widget : {static_cast<QWidget*>(comboLeft), static_cast<QWidget*>(comboRight),
                            static_cast<QWidget*>(labelLeft), static_cast<QWidget*>(labelRight)})
        widget->setVisible(shown);
}

void DeviceConfInputItemWidget::SetInputInfo(const SVideoInputInfo& input) {
    inputId = input.id;
    showLamp(&lampOf(input.type));
    labelName->setText(QString::fromStdString(input.name));
    comboVideoFormat->show();
    comboMediaType->show();
}

void DeviceConfInputItemWidget::SetInputInfo(const SAudioInputInfo& input) {
    inputId = input.id;
    showLamp(&lampOf(input.type));
    labelName->setText(QString::fromStdString(input.name));
    comboVideoFormat->hide();
    comboMediaType->hide();
    // Only these three kinds offer a choice of channels. An AES/EBU row has the SDI lamp but no
    // channel lists, and GetAudioChannels then returns false for it.
    showChannelLists(input.type == SAudioInputInfo::Embedded || input.type == SAudioInputInfo::SDI ||
                     input.type == SAudioInputInfo::HDMI);
}

// Emits nothing, so the receiver of checked() can call it on other rows without starting another
// round of signals.
void DeviceConfInputItemWidget::SelectItem(bool on) {
    selected = on;
    background = QPixmap::fromImage(SkinCache::instance().image(
        kFolder + (on ? QStringLiteral("inputItem_bg_s.png") : QStringLiteral("inputItem_bg.png"))));
    showLamp(nullptr);
    update();
}

// The groups come first, then the formats, then the types of the chosen format.
void DeviceConfInputItemWidget::InitMediaTypes(const MediaTypeGroups::Types& types,
                                               const std::shared_ptr<MediaTypeBase>& current) {
    groups.init(types, current);
    groups.fillFormats(*comboVideoFormat);
    FillComboMediaType();
}

void DeviceConfInputItemWidget::FillComboMediaType() { groups.fillTypes(*comboMediaType); }

// Channels count from 1 but list positions from 0: with 8 channels, left 3 selects position 2. A
// number out of range falls back to the first entry on the left and the second on the right. A
// count of 0 leaves both lists empty, and GetAudioChannels then fails.
void DeviceConfInputItemWidget::InitAudioSettings(int count, int left, int right) {
    comboLeft->clear();
    comboRight->clear();
    for (int channel = 1; channel <= count; ++channel) {
        comboLeft->addItem(QString::number(channel));
        comboRight->addItem(QString::number(channel));
    }
    comboLeft->setCurrentIndex(left >= 1 && left <= count ? left - 1 : 0);
    comboRight->setCurrentIndex(right >= 1 && right <= count ? right - 1 : 1);
}

bool DeviceConfInputItemWidget::GetAudioChannels(int& left, int& right) const {
    // isHidden() reports an explicit hide only, so the channels can be read even while the window
    // is not on screen.
    if (comboLeft->isHidden() || comboRight->isHidden())
        return false;
    bool leftOk = false;
    bool rightOk = false;
    const int l = comboLeft->currentText().toInt(&leftOk, 10);
    const int r = comboRight->currentText().toInt(&rightOk, 10);
    // Both texts must be numbers before either output is written, so on failure the caller's
    // values stay as they were.
    if (!leftOk || !rightOk)
        return false;
    left = l;
    right = r;
    return true;
}

void DeviceConfInputItemWidget::mousePressEvent(QMouseEvent* event) {
    // A press on the selected row is ignored, so its input is not reported again.
    if (event->button() != Qt::LeftButton || selected)
        return;
    // Selected before the signal, so the receiver already sees this row as the chosen one.
    SelectItem(true);
    emit checked(this);
}

void DeviceConfInputItemWidget::comboVideoFormatChanged(int index) {
    // When the format cannot be chosen, the type list is emptied so that it shows no types of
    // another format, and no signal goes out.
    if (!groups.chooseFormat(index)) {
        comboMediaType->clear();
        return;
    }
    FillComboMediaType();
    // Sent after the refill, so the receiver finds format and type in step. An unselected row
    // keeps the choice without reporting it.
    if (selected)
        emit checked(this);
}

void DeviceConfInputItemWidget::comboMediaTypeChanged(int index) {
    // The order of the tests matters: chooseType runs before the look at selected, so an
    // unselected row still records the choice.
    if (groups.videoFormatIndex() >= 0 && index >= 0 && groups.chooseType(index) && selected)
        emit checked(this);
}

// No value is stored here or in comboLeftChanged; the receiver reads both channels through
// GetAudioChannels.
void DeviceConfInputItemWidget::comboRightChanged(int index) {
    if (index >= 0 && selected)
        emit checked(this);
}

void DeviceConfInputItemWidget::comboLeftChanged(int index) {
    if (index >= 0 && selected)
        emit checked(this);
}

void DeviceConfInputItemWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Copies just the exposed part, at the same place in picture and row.
    painter.drawPixmap(event->rect(), background, event->rect());
    QWidget::paintEvent(event);
}

DeviceConfScrollWidgetContents::DeviceConfScrollWidgetContents(QWidget* parent) : QWidget(parent) {
    setBackground(kFolder + QStringLiteral("scroll_area.png"), 0);
}

// The widget takes the picture's size, and so its height. With minHeight 400, a picture 300 high
// is first brought to 400, while one of 500 stays as it is. A missing picture makes the widget 0
// by 0.
void DeviceConfScrollWidgetContents::setBackground(const QString& path, int minHeight) {
    QImage picture = SkinCache::instance().image(path);
    if (!picture.isNull() && picture.height() < minHeight)
        picture = resizeImageHeightByCropping(picture, minHeight);
    background = QPixmap::fromImage(picture);
    resize(background.size());
}

void DeviceConfScrollWidgetContents::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawPixmap(event->rect(), background, event->rect());
}
