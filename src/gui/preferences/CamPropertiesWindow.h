#pragma once

#include "gui/preferences/MediaTypeGroups.h"
#include "gui/widgets/CustomDialog.h"
#include "gui/widgets/EventHandler.h"

#include <QPixmap>

class Button;
class QComboBox;

// "CAM PROPERTIES": the modal dialog in which the user picks a camera's video format from two
// lists, "Color Space" and "Size" (see MediaTypeGroups). SAVE ends it with 0, CANCEL and Escape
// with 2, the close button and a close from outside with 3; the caller then reads GetMediaType().
// Built once, hidden, and reused for every camera. GUI thread only.
class CamPropertiesWindow : public CustomDialog {
    Q_OBJECT
public:
    static constexpr int kSave = 0;
    static constexpr int kCancel = 2;
    static constexpr int kClose = 3;

    explicit CamPropertiesWindow(QWidget* parent = nullptr);
    ~CamPropertiesWindow() override;

    void InitMediaTypes(const MediaTypeGroups::Types& types, std::shared_ptr<MediaTypeBase> current);
    std::shared_ptr<MediaTypeBase> GetMediaType() const { return groups.GetMediaType(); }
    void FillComboMediaType();

    QPoint buttonClosePos() const { return QPoint(262, 37); }
    QRect captionRect() const override;
    QSize sizeHint() const override { return background.size(); }
    // The close button's code: a close from the window manager or the program.
    void reject() override;

    Button* btnClose = nullptr;
    Button* btnSave = nullptr;
    Button* btnCancel = nullptr;
    QComboBox* comboMediaType = nullptr;
    QComboBox* comboVideoFormat = nullptr;

public slots:
    void comboVideoFormatChanged(int index);
    void comboMediaTypeChanged(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onbtnCloseOccured() { done(kClose); }
    void onbtnSaveOccured() { done(kSave); }
    void onbtnCancelOccured() { done(kCancel); }

    QPixmap background;
    MediaTypeGroups groups;
    EventHandler<CamPropertiesWindow> closeHandler{this, &CamPropertiesWindow::onbtnCloseOccured};
    EventHandler<CamPropertiesWindow> saveHandler{this, &CamPropertiesWindow::onbtnSaveOccured};
    EventHandler<CamPropertiesWindow> cancelHandler{this, &CamPropertiesWindow::onbtnCancelOccured};
};
