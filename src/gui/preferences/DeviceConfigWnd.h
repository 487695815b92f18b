#pragma once

#include "gui/widgets/CustomDialog.h"

#include <QPixmap>

#include <cstdint>
#include <memory>
#include <vector>

class Button;
class DeviceConfigCard;
class DeviceConfInputItemWidget;
class DeviceConfScrollWidgetContents;
class Label;
class PreviewWindow;
class QScrollArea;
class UvMeter;
struct SAudioInputInfo;
struct SVideoInputInfo;

// The modal dialog that configures a running capture card: its video inputs with their colour
// spaces and sizes in one list, its audio inputs with their channels in the other, a live preview
// and two level meters. Every choice goes to the card at once and the card restarts, so the preview
// shows the result before the user confirms. When an input cannot be activated, or the chosen video
// input has no media type, the card goes on monitoring what it had, so the preview never stops.
// The card named "H.264 Pro Recorder" shows its inputs disabled.
//
// Its commander builds it once, fills it with SetCaptureDevice before each run (which also puts the
// preview back to its offline picture until the card's first frame), binds the three buttons and
// ends the run. Escape ends it as CANCEL (2), a close from outside as the close button
// (3). GUI thread only.
class DeviceConfigWnd : public CustomDialog {
    Q_OBJECT
public:
    static constexpr int kFinish = 0;
    static constexpr int kCancel = 2;
    static constexpr int kClose = 3;
    static constexpr const char* kDisabledCardName = "H.264 Pro Recorder";
    // The box the preview is fitted into.
    static constexpr int kPreviewX = 255;
    static constexpr int kPreviewY = 72;
    static constexpr int kPreviewWidth = 84;
    static constexpr int kPreviewHeight = 64;

    explicit DeviceConfigWnd(QWidget* parent = nullptr);
    ~DeviceConfigWnd() override;

    void SetCaptureDevice(std::shared_ptr<DeviceConfigCard> card);
    // Fits the preview inside its box with the picture's shape; 0 x 0 fills the box.
    void SetPreviewAspect(int width, int height);
    static QRect previewRectFor(int width, int height);
    // Hands a picture to the preview; any thread (the card's capture thread).
    void setImage(const unsigned char* pixels, int width, int height, int bitsPerPixel, bool flip, bool setAlpha,
                  int resizeMethod);

    void UpdateVideoInputList();
    void UpdateAudioInputList();
    void ClearVideoInputList();
    void ClearAudioInputList();
    DeviceConfInputItemWidget* AddVideoInput(const SVideoInputInfo& input, bool selected);
    DeviceConfInputItemWidget* AddAudioInput(const SAudioInputInfo& input, bool selected);

    const std::vector<DeviceConfInputItemWidget*>& videoRows() const { return videoItems; }
    const std::vector<DeviceConfInputItemWidget*>& audioRows() const { return audioItems; }
    DeviceConfScrollWidgetContents* videoListContents() const { return videoContents; }
    int64_t activeVideo() const { return activeVideoInput; }
    int64_t activeAudio() const { return activeAudioInput; }

    QPoint buttonClosePos() const { return QPoint(670, 30); }
    QRect captionRect() const override;
    QSize sizeHint() const override { return background.size(); }
    void reject() override;

    Label* labelTitle = nullptr;
    Label* labelVideoInput = nullptr;
    Label* labelAudioInput = nullptr;
    Label* labelMeterLeft = nullptr;
    Label* labelMeterRight = nullptr;
    PreviewWindow* preview = nullptr;
    Button* btnClose = nullptr;
    Button* btnCancel = nullptr;
    Button* btnOk = nullptr;
    UvMeter* meterLeft = nullptr;
    UvMeter* meterRight = nullptr;

public slots:
    void videoInputChecked(DeviceConfInputItemWidget* item);
    void audioInputChecked(DeviceConfInputItemWidget* item);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct List {
        QScrollArea* area = nullptr;
        DeviceConfScrollWidgetContents* contents = nullptr;
    };
    List makeList(int x, int y, int width, int height);
    DeviceConfInputItemWidget* addRow(List& list, int& height, std::vector<DeviceConfInputItemWidget*>& rows);
    void clearRows(std::vector<DeviceConfInputItemWidget*>& rows, int& height, List& list);
    bool rowsDisabled();

    QPixmap background;
    std::shared_ptr<DeviceConfigCard> card;
    int videoItemsHeight = 0;
    int audioItemsHeight = 0;
    std::vector<DeviceConfInputItemWidget*> videoItems;
    std::vector<DeviceConfInputItemWidget*> audioItems;
    List videoList;
    List audioList;
    DeviceConfScrollWidgetContents* videoContents = nullptr;
    int64_t activeVideoInput = -1;
    int64_t activeAudioInput = -1;
};
