/*
 * Builds the skinned window that configures a running capture card and turns a choice in its two
 * lists into calls on that card. SetCaptureDevice comes first in a run: it stores the card and has
 * both lists filled from it, and the fill methods use the card without testing it. A row's checked
 * signal leads to videoInputChecked or audioInputChecked, which stop monitoring, switch the input
 * and start monitoring again. The row vectors, their summed heights and the active input ids are
 * shared by these steps on the GUI thread. Frames go another way, through setImage straight to the
 * preview.
 */
#include "gui/preferences/DeviceConfigWnd.h"

#include "gui/preferences/DeviceConfInputItemWidget.h"
#include "gui/preferences/DeviceConfigCard.h"

#include "gui/preferences/ColouredButton.h"

#include "gui/controlbar/PreviewWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/ScrollBar.h"
#include "gui/widgets/SkinCache.h"
#include "gui/widgets/TextStyle.h"
#include "gui/widgets/UvMeter.h"

#include "Control/DebugLog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>

namespace {

const QString kFolder = QStringLiteral(":/res/transp/DeviceConfigWnd/");

QImage skin(const QString& path) { return SkinCache::instance().image(path); }

// What the preview shows until the card delivers a picture.
QImage offlinePicture() { return skin(kFolder + QStringLiteral("preview_frame.png")); }

Label* label(QWidget* parent, const QRect& place, int pixelSize) {
    auto* l = new Label(parent);
    QFont font(QStringLiteral("Arial"));
    font.setWeight(QFont::Bold);
    font.setPixelSize(pixelSize);
    l->setFont(font);
    QPalette palette = l->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::WindowText, QColor(255, 255, 255));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    l->setPalette(palette);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setGeometry(place);
    return l;
}

UvMeter* meter(QWidget* parent, int x) {
    auto* m = new UvMeter(parent);
    m->SetStyle(UvMeter::UV_VERTICAL);
    m->SetImageColor(skin(QStringLiteral(":/res/transp/AudioMixWnd/uvmeter_v_col.png")));
    m->SetImageGray(skin(QStringLiteral(":/res/transp/AudioMixWnd/uvmeter_v_gray.png")));
    m->setGeometry(x, 73, 22, 65);
    return m;
}

} // namespace

DeviceConfigWnd::DeviceConfigWnd(QWidget* parent) : CustomDialog(parent) {
    // The captions are painted into this copy of the skin once, so paintEvent has a single picture
    // to copy. Painting detaches the QImage from others that share its pixels, so the captions do
    // not reach the cached skin.
    QImage face = skin(kFolder + QStringLiteral("main_bg.png"));
    {
        QPainter painter(&face);
        painter.drawImage(QPoint(50, 72), TextStyle::style_label_white_11.GenerateTextImage(tr("VIDEO INPUT PREVIEW")));
        painter.drawImage(QPoint(382, 72), TextStyle::style_label_white_11.GenerateTextImage(tr("AUDIO INPUT PREVIEW")));
        const QImage video = TextStyle::style_label_white_12sh.GenerateTextImage(tr("Select Video Input"));
        painter.drawImage(QPoint(30 + (330 - video.width()) / 2, 160), video);
        const QImage audio = TextStyle::style_label_white_12sh.GenerateTextImage(tr("Select Audio Input"));
        painter.drawImage(QPoint(360 + (330 - audio.width()) / 2, 160), audio);
    }
    background = QPixmap::fromImage(face);
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    const QRect desktop = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    setGeometry((desktop.width() - background.width()) / 2, (desktop.height() - background.height()) / 2,
                background.width(), background.height());

    videoList = makeList(29, 183, 330, 366);
    audioList = makeList(360, 183, 330, 366);
    videoContents = videoList.contents;

    // Tall enough for the descenders of its 14 px font.
    labelTitle = label(this, QRect(40, 32, 400, 18), 14);
    labelTitle->setText(tr("CAPTURE DEVICE CONFIGURATION"));
    labelVideoInput = label(this, QRect(50, 94, 200, 14), 11);
    labelAudioInput = label(this, QRect(380, 94, 200, 14), 11);
    btnClose = new Button(this);
    btnClose->move(buttonClosePos());
    btnClose->setImages(":/res/transp/close.png", ":/res/transp/close_h.png", ":/res/transp/close_p.png",
                        ":/res/transp/close_d.png");
    btnCancel = makeColouredButton(this, "button_red_20h", QRect(450, 560, 100, 26), tr("CANCEL"),
                               ":/res/transp/Icon/cross_norm.png");
    btnOk = makeColouredButton(this, "button_green_20h", QRect(570, 560, 100, 26), tr("FINISH"),
                           ":/res/transp/Icon/mark_norm.png");
    labelMeterLeft = new Label(this);
    labelMeterLeft->setGeometry(622, 70, 22, 65);
    labelMeterLeft->setImage(kFolder + QStringLiteral("uv_bg.png"));
    labelMeterRight = new Label(this);
    labelMeterRight->setGeometry(652, 70, 22, 65);
    labelMeterRight->setImage(kFolder + QStringLiteral("uv_bg.png"));
    meterLeft = meter(this, 625);
    meterRight = meter(this, 655);
    preview = new PreviewWindow(this);
    preview->setGeometry(kPreviewX, kPreviewY, kPreviewWidth, kPreviewHeight);
    preview->setOfflineMode(offlinePicture());
}

DeviceConfigWnd::~DeviceConfigWnd() = default; // the controls and lists are children

// The window owns the scroll area, and the area owns its bar and contents, so the returned struct
// holds plain pointers that need no deleting.
DeviceConfigWnd::List DeviceConfigWnd::makeList(int x, int y, int width, int height) {
    List list;
    list.area = new QScrollArea(this);
    list.area->setObjectName(QStringLiteral("ScrollArea"));
    list.area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list.area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.area->setWidgetResizable(false);
    list.area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    list.area->setAutoFillBackground(false);
    list.area->setFrameShape(QFrame::NoFrame);
    list.area->setAttribute(Qt::WA_TranslucentBackground);
    list.area->viewport()->setAutoFillBackground(false);

    // The skinned bar of the widget set's small vertical scroll set.
    auto* bar = new ScrollBar(Qt::Vertical, list.area);
    const QString dir = QStringLiteral(":/res/transp/scroll/v_small/");
    bar->setTopLeftImage(dir + "scup.png", dir + "scup_h.png", dir + "scup_p.png", dir + "scup_d.png");
    bar->setBottomRightImage(dir + "scdwn.png", dir + "scdwn_h.png", dir + "scdwn_p.png", dir + "scdwn_d.png");
    bar->setCarriageImage(dir + "scrub.png", dir + "scrub_h.png", dir + "scrub_p.png", dir + "scrub_d.png");
    bar->setBackgroundImage(dir + "scroll_bk.png");
    list.area->setVerticalScrollBar(bar);

    list.contents = new DeviceConfScrollWidgetContents();
    list.contents->setObjectName(QStringLiteral("videoInContents"));
    list.contents->setAttribute(Qt::WA_TranslucentBackground);
    list.area->setWidget(list.contents);
    list.area->setGeometry(x, y, width, height);
    bar->setGeometry(0, 0, 15, height);
    bar->updateStyle();
    list.area->show();
    return list;
}

// Both lists are built from the card as it is at this moment. A null card leaves the earlier rows
// and title in place, and the row slots then return without doing anything.
void DeviceConfigWnd::SetCaptureDevice(std::shared_ptr<DeviceConfigCard> device) {
    card = std::move(device);
    if (!card)
        return;
    // Every run starts offline: a card that delivers nothing must not show an earlier run's frame.
    preview->setOfflineMode(offlinePicture());
    labelTitle->setText(tr("%1 Configuration").arg(QString::fromStdString(card->deviceName())));
    activeVideoInput = 0;
    activeAudioInput = 0;
    UpdateVideoInputList();
    UpdateAudioInputList();
}

bool DeviceConfigWnd::rowsDisabled() { return card && card->GetName() == kDisabledCardName; }

// Deletes the row widgets at once, which also takes them out of the contents. It must not be
// reached from a row's checked signal, because the emitting row would be deleted while its own
// code is still running.
void DeviceConfigWnd::clearRows(std::vector<DeviceConfInputItemWidget*>& rows, int& height, List& list) {
    for (DeviceConfInputItemWidget* row : rows)
        delete row;
    rows.clear();
    height = 0;
    list.contents->setBackground(QStringLiteral(":/res/transp/DeviceConfigWnd/scroll_area.png"), 0);
}

void DeviceConfigWnd::ClearVideoInputList() { clearRows(videoItems, videoItemsHeight, videoList); }

void DeviceConfigWnd::ClearAudioInputList() { clearRows(audioItems, audioItemsHeight, audioList); }

// height is both the place of the new row and the total the next one starts from. With rows 83
// high they start at 0, 81 and 162, and the total after three is 243, the least height for the
// background.
DeviceConfInputItemWidget* DeviceConfigWnd::addRow(List& list, int& height,
                                                   std::vector<DeviceConfInputItemWidget*>& rows) {
    auto* row = new DeviceConfInputItemWidget(list.contents);
    row->move(0, height);
    row->show();
    // Consecutive rows overlap by 2 pixels.
    height += row->height() - 2;
    list.contents->setBackground(kFolder + QStringLiteral("scroll_area.png"), height);
    rows.push_back(row);
    return row;
}

DeviceConfInputItemWidget* DeviceConfigWnd::AddVideoInput(const SVideoInputInfo& input, bool selected) {
    DeviceConfInputItemWidget* row = addRow(videoList, videoItemsHeight, videoItems);
    row->SetInputInfo(input);
    row->SelectItem(selected);
    // Connected after the row is filled and selected, so nothing those two calls do can reach the
    // card through the slot.
    connect(row, &DeviceConfInputItemWidget::checked, this, &DeviceConfigWnd::videoInputChecked);
    return row;
}

DeviceConfInputItemWidget* DeviceConfigWnd::AddAudioInput(const SAudioInputInfo& input, bool selected) {
    DeviceConfInputItemWidget* row = addRow(audioList, audioItemsHeight, audioItems);
    row->SetInputInfo(input);
    row->SelectItem(selected);
    connect(row, &DeviceConfInputItemWidget::checked, this, &DeviceConfigWnd::audioInputChecked);
    return row;
}

// activeVideoInput stays -1 unless an input with the card's active id turns up; when the card
// reports none, the list is left empty. The card's current media type belongs to its active input,
// so the other rows are given null.
void DeviceConfigWnd::UpdateVideoInputList() {
    ClearVideoInputList();
    activeVideoInput = -1;
    const int64_t active = card->GetActiveVideoInput();
    if (active < 0) {
        DebugLog("DeviceConfigWnd::UpdateVideoInputList: the card reports no active video input");
        return;
    }
    std::vector<SVideoInputInfo> inputs;
    card->GetVideoInputs(inputs);
    const bool disabled = rowsDisabled();
    for (const SVideoInputInfo& input : inputs) {
        DeviceConfigCard::Types types;
        card->GetVideoInputMediaTypes(input.id, types);
        std::shared_ptr<MediaTypeBase> current;
        const bool isActive = input.id == active;
        if (isActive) {
            activeVideoInput = active;
            labelVideoInput->setText(QString::fromStdString(input.name));
            current = card->GetMediaType();
        }
        DeviceConfInputItemWidget* row = AddVideoInput(input, isActive);
        row->InitMediaTypes(types, current);
        row->setEnabled(!disabled);
    }
}

// Unlike the video list, this one is filled even when no input is active, so the user can still
// pick one.
void DeviceConfigWnd::UpdateAudioInputList() {
    ClearAudioInputList();
    const int64_t active = card->GetActiveAudioInput();
    activeAudioInput = -1;
    std::vector<SAudioInputInfo> inputs;
    card->GetAudioInputs(inputs);
    const bool disabled = rowsDisabled();
    for (const SAudioInputInfo& input : inputs) {
        const bool isActive = input.id == active;
        if (isActive) {
            activeAudioInput = active;
            labelAudioInput->setText(QString::fromStdString(input.name));
        }
        DeviceConfInputItemWidget* row = AddAudioInput(input, isActive);
        // The channel pair belongs to the card and not to an input, so each row gets the same one.
        // A card that answers 0 and 0, meaning none, makes the lists of 1 to 16 show 1 and 2.
        int left = 0;
        int right = 0;
        card->GetSDIChannels(left, right);
        row->InitAudioSettings(16, left, right);
        row->setEnabled(!disabled);
    }
    if (activeAudioInput < 0) {
        DebugLog("DeviceConfigWnd::UpdateAudioInputList: *** GetActiveAudioInput is NUL ***");
        activeAudioInput = 0;
        labelAudioInput->setText(QStringLiteral("***"));
    }
}

// Switches the card to the chosen row, or applies a new format on the row already active.
// Monitoring and speaker sound are stopped first, and each way out after that turns both on again;
// a new return must do the same, or the preview stands still.
void DeviceConfigWnd::videoInputChecked(DeviceConfInputItemWidget* item) {
    if (!card)
        return;
    card->StopMonitoring();
    card->RenderAudioToSpeakers(false);
    const int64_t previous = activeVideoInput;
    if (!card->ActivateVideoInput(item->inputIdOf())) {
        DebugLog("DeviceConfigWnd: the card did not take the video input; it goes on with the one it had");
        item->SelectItem(false);
        labelVideoInput->clear();
        card->RenderAudioToSpeakers(true);
        card->StartMonitoring();
        return;
    }
    const std::shared_ptr<MediaTypeBase> type = item->GetMediaType();
    if (!type) {
        // Nothing to show on this input: back to the one the card had, so the preview goes on.
        DebugLog("DeviceConfigWnd: the video input offers no media type; the card goes back to the one it had");
        item->SelectItem(false);
        labelVideoInput->clear();
        // The card has already switched by now, so it has to be switched back to the id saved
        // before the activation. There is nothing to go back to when no input was active (-1) or
        // when the choice was made on the active row itself.
        if (previous >= 0 && previous != item->inputIdOf())
            card->ActivateVideoInput(previous);
        card->RenderAudioToSpeakers(true);
        card->StartMonitoring();
        return;
    }
    activeVideoInput = item->inputIdOf();
    // The type belongs to the new input, so it is set after the activation, and before monitoring
    // starts so that the card starts in that format.
    card->SetMediaType(type);
    card->RenderAudioToSpeakers(true);
    card->EnableAudioGrabbing();
    card->StartMonitoring();
    labelVideoInput->setText(item->labelName->text());
    // A pressed row selects itself, so the one selected before is cleared here, once the card has
    // taken the new input.
    for (DeviceConfInputItemWidget* row : videoItems) {
        if (row != item && row->IsSelected())
            row->SelectItem(false);
    }
}

// Follows the same stop, switch and restart order as the video slot. After a refusal the card runs
// on with audio grabbing off, until a successful choice in either list turns it on.
void DeviceConfigWnd::audioInputChecked(DeviceConfInputItemWidget* item) {
    if (!card)
        return;
    card->StopMonitoring();
    card->RenderAudioToSpeakers(false);
    if (!card->ActivateAudioInput(item->inputIdOf())) {
        card->DisableAudioGrabbing();
        card->RenderAudioToSpeakers(true);
        card->StartMonitoring();
        item->SelectItem(false);
        labelAudioInput->clear();
        return;
    }
    activeAudioInput = item->inputIdOf();
    card->RenderAudioToSpeakers(true);
    card->EnableAudioGrabbing();
    card->StartMonitoring();
    int left = 0;
    int right = 0;
    // Whatever a failed read has left in the two values is replaced by 0 and 0, the card's way of
    // saying no channels.
    if (!item->GetAudioChannels(left, right)) {
        left = 0;
        right = 0;
    }
    card->SetSDIChannels(left, right);
    labelAudioInput->setText(item->labelName->text());
    for (DeviceConfInputItemWidget* row : audioItems) {
        if (row != item && row->IsSelected())
            row->SelectItem(false);
    }
}

// Works in whole pixels that round down. 1920 x 1080 gives 1080 * 84 / 1920 = 47, so the result is
// 84 x 47 at (255, 81). 720 x 576 would give a height of 67, over 64, so it is fitted by height:
// 720 * 64 / 576 = 80, placed at (257, 72). A size of zero or less returns the box before the
// divisions.
QRect DeviceConfigWnd::previewRectFor(int width, int height) {
    const QRect box(kPreviewX, kPreviewY, kPreviewWidth, kPreviewHeight);
    if (width <= 0 || height <= 0 || width == height)
        return box;
    // Fitted by the width first; a picture that would then be taller than the box is fitted by
    // its height.
    int w = kPreviewWidth;
    int h = height * kPreviewWidth / width;
    if (h > kPreviewHeight) {
        h = kPreviewHeight;
        w = width * kPreviewHeight / height;
    }
    const int centreX = kPreviewX + kPreviewWidth / 2;  // 297
    const int centreY = kPreviewY + kPreviewHeight / 2; // 104
    return QRect(w == kPreviewWidth ? kPreviewX : centreX - w / 2, h == kPreviewHeight ? kPreviewY : centreY - h / 2,
                 w, h);
}

// Runs on the card's capture thread, so it uses nothing but the preview pointer, which is set once
// in the constructor.
void DeviceConfigWnd::setImage(const unsigned char* pixels, int width, int height, int bitsPerPixel, bool flip,
                               bool setAlpha, int resizeMethod) {
    preview->setImage(pixels, width, height, bitsPerPixel, flip, setAlpha, resizeMethod);
}

void DeviceConfigWnd::SetPreviewAspect(int width, int height) { preview->setGeometry(previewRectFor(width, height)); }

QRect DeviceConfigWnd::captionRect() const { return QRect(QPoint(25, 0), QPoint(width() - 26, 59)); }

// QDialog's own reject ends with 0, which equals kFinish here, so a window closed from outside
// would be taken as accepted.
void DeviceConfigWnd::reject() { done(kClose); }

void DeviceConfigWnd::keyPressEvent(QKeyEvent* event) {
    // Escape is CANCEL, never the FINISH code a plain dialog's reject would give.
    if (event->key() == Qt::Key_Escape) {
        // Goes through the button so that the handler bound to it ends the run, as for a mouse
        // press.
        btnCancel->click();
        return;
    }
    CustomDialog::keyPressEvent(event);
}

void DeviceConfigWnd::paintEvent(QPaintEvent* event) {
    const QRect area = event->rect();
    if (area.size() == QSize(10, 18))
        return;
    QPainter painter(this);
    painter.drawPixmap(area, background, area);
}
