#pragma once

#include "gui/widgets/CustomDialog.h"

#include "Control/Mutex.h"

#include <QImage>
#include <QPixmap>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class Button;
class Edit;
class HandledEvent;

// The modal dialog in which the picture of the selected capture device is trimmed: a live preview
// fitted into a 480 x 360 area, the outside of the crop darkened and the crop outlined in red,
// four edits (Left, Top, Right, Bottom, in frame pixels) with step buttons, SAVE, CANCEL and a
// close button. The edges can be dragged with the mouse, and every change keeps the crop at the
// aspect ratio unless Shift, Control or Alt is held. The window holds the crop and draws it; its
// commander feeds it frames and saves the result.
//
// Threads: setImage, setPreviewRectSize and setAspect come from a capture thread and only store
// under the state lock; the activation they ask for is queued to the GUI thread. Everything else
// runs on the GUI thread. The state lock is re-entrant. Until the first frame has set the scales,
// steps, typed values, drags and the aspect step are refused and the values kept, since each needs
// a scale to divide by.
class CroppingWinBox : public CustomDialog {
    Q_OBJECT
public:
    struct Crop {
        int top = 0;
        int right = 0;
        int left = 0;
        int bottom = 0;
        bool operator==(const Crop&) const = default;
    };
    // The four edges, as hover and drag flags.
    struct Edges {
        bool left = false;
        bool right = false;
        bool top = false;
        bool bottom = false;
        bool any() const { return left || right || top || bottom; }
        bool all() const { return left && right && top && bottom; }
    };

    explicit CroppingWinBox(QWidget* parent = nullptr);
    ~CroppingWinBox() override;

    // Capture thread.
    void setImage(const QImage& image, bool flip);
    // A picture already at the fitted size, of a frame whose whole picture is `source`.
    void setFittedImage(QImage image, bool flip, QSize source);
    void setPreviewRectSize(int width, int height);
    void setAspect(int width, int height);
    // The fitted rectangle's size, the target of the frame conversion.
    QSize fittedSize();

    void setPreview(int top, int right, int left, int bottom);
    void getPreview(int& top, int& right, int& left, int& bottom, QRect& fitted);
    void UpdateEdits(bool apply);
    void setCropButton(int action);
    void setCropEdit(int action);

    // Asks for a repaint on the GUI thread; any thread.
    void requestRepaint();

    QPoint buttonClosePos() const;
    QRect captionRect() const override;
    QSize sizeHint() const override;
    void done(int result) override;
    void reject() override;

    // What the tests read.
    Crop previewCrop();
    QPointF scale();
    bool hasFrame();

    // The controls; the commander binds its handlers to them.
    Button* btnClose = nullptr;
    Button* btnSave = nullptr;
    Button* btnCancel = nullptr;
    // By step action code 3 to 10: top +1, top -1, right +1, right -1, left +1, left -1,
    // bottom +1, bottom -1.
    std::array<Button*, 8> stepButtons{};
    Edit* editTop = nullptr;
    Edit* editRight = nullptr;
    Edit* editLeft = nullptr;
    Edit* editBottom = nullptr;
    // Told when the window manager asks the dialog to close; without it the dialog ends with 3.
    HandledEvent* outsideCloseEvent = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Edge { Top, Right, Left, Bottom };
    enum class Fix { None, Left, Right, Top, Bottom };

    void CreateButtons();
    void CreateEdits();
    void paintBackground();
    void ApplyAspectRatio();
    void hover(int x, int y);
    void drag(int x, int y);
    void activateLater();

    int& sourceValue(Edge edge);
    int& previewValue(Edge edge);
    float scaleOf(Edge edge) const;
    // The fitted size along the edge's direction, the opposite edge's preview value, the minimum.
    int fittedLength(Edge edge) const;
    int oppositePreview(Edge edge) const;
    int minimumLength(Edge edge) const;
    // Whether a source value v of the edge still leaves the minimum uncovered.
    bool fits(Edge edge, int value) const;
    void derivePreview(Edge edge);
    static int previewFrom(int source, float scale);
    static int sourceFrom(int preview, float scale);
    bool scalesKnown() const { return m_scaleX > 0 && m_scaleY > 0; }

    QImage m_previewImage;
    bool m_flip = false;
    bool m_closed = false;
    QPixmap m_background;

    // Guards everything below against the capture thread.
    Mutex m_stateLock;
    Mutex m_aspectLock;
    QRect m_previewArea;
    QRect m_fitted;
    int m_fitWidth = -1;
    int m_fitHeight = -1;
    int m_minWidth = 30;
    int m_minHeight = 30;
    std::vector<uint8_t> m_scratch;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    QPoint m_mouse;
    Crop m_previewCrop;
    Crop m_sourceCrop;
    Crop m_shownCrop;
    Crop m_acceptedCrop;
    int m_lastCropWidth = 0;
    int m_lastCropHeight = 0;
    int m_aspectWidth = 0;
    int m_aspectHeight = 0;
    float m_scaleX = 0;
    float m_scaleY = 0;
    bool m_freeAspect = false;
    Edges m_hover;
    Edges m_drag;
    QPoint m_anchor;
};
