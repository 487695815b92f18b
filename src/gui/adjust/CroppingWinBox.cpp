/*
 * Shows the camera picture with a crop rectangle on it and lets the user change the crop by
 * dragging, with step buttons or by typing. The crop is kept twice, in frame pixels and in preview
 * pixels, tied by scales that stay 0 until a picture arrives after a change of fit. Input updates
 * both forms, then UpdateEdits applies the aspect ratio, refreshes the fields and publishes the
 * rectangle that paintEvent draws. The frame path and the GUI share this state under m_stateLock,
 * which methods take again while holding it, so that lock has to be recursive.
 */
#include "gui/adjust/CroppingWinBox.h"

#include "gui/adjust/DialogBackground.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/HandledEvent.h"
#include "gui/widgets/ImageUtils.h"
#include "gui/widgets/SkinCache.h"
#include "gui/widgets/TextStyle.h"

#include "Control/DebugLog.h"
#include "ImageProcessing/ColordepthConvert.h"
#include "ImageProcessing/ColordepthConvertSwap.h"
#include "ImageProcessing/DirectDraw.h"
#include "ImageProcessing/ImageFlipVertical.h"
#include "ImageProcessing/ImageResize.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

constexpr int kWidth = 740;
constexpr int kHeight = 554;
constexpr double kTopOffset = 0.5555; // the top edge's rounding, kept as it always was
// Added before a cast that cuts the fraction off, so 10.5 becomes 11 while 10.4 stays 10.
constexpr double kEdgeOffset = 0.55;

const std::string kTransp = ":/res/transp/";

// a - 10 < v < a + 10: the band around an edge in which the mouse takes it.
bool near(int a, int v) {
    // Both ends are excluded: an edge at 100 is caught from 91 to 109.
    return a - 10 < v && v < a + 10;
}

// Holding one of these keys lets the user change the crop without the aspect ratio being enforced.
bool isAspectKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt;
}

Button* imageButton(QWidget* parent, const std::string& normal, const std::string& hover,
                    const std::string& pressed, const std::string& disabled, int x, int y) {
    auto* button = new Button(parent);
    button->setImages(normal, hover, pressed, disabled);
    button->move(x, y);
    return button;
}

} // namespace

// The background comes first because the layout below is measured from its real size, not from the
// constants. QRect built from two corners includes the second one, so a 740 by 554 background
// gives a preview area of 480 by 360.
CroppingWinBox::CroppingWinBox(QWidget* parent) : CustomDialog(parent) {
    m_background = QPixmap::fromImage(PrepareWindowImage(kWidth, kHeight, 45));
    const int w = m_background.width();
    const int h = m_background.height();
    m_previewArea = QRect(QPoint(45, 83), QPoint(45 + w - 261, 83 + h - 195));
    m_fitted = m_previewArea;
    // Records the area's own size as the current fit, so a frame of exactly that size needs no new
    // fitting.
    setPreviewRectSize(m_previewArea.width(), m_previewArea.height());
    CreateButtons();
    CreateEdits();
    paintBackground();

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without a primary screen the window's own size stands in for the desktop, and both offsets
    // become 0.
    QRect desktop(0, 0, w, h);
    if (const QScreen* screen = QApplication::primaryScreen())
        desktop = screen->geometry();
    setGeometry((desktop.width() - w) / 2, (desktop.height() - h) / 2, w, h);
    // Hover feedback needs move events while no mouse button is down.
    setAttribute(Qt::WA_MouseTracking);
    setMouseTracking(true);
    // The window must be able to take keyboard focus, or the keys that release the aspect ratio
    // would not reach it.
    setFocusPolicy(Qt::StrongFocus);
}

CroppingWinBox::~CroppingWinBox() {
    // The edits report text changes while they are torn down with the window: nobody listens then.
    for (Edit* edit : {editTop, editRight, editLeft, editBottom}) {
        // Qt deletes the child widgets in the base destructor, when the members of this class are
        // already gone.
        edit->textChangedEvent = nullptr;
        edit->focusLostEvent = nullptr;
    }
}

void CroppingWinBox::CreateButtons() {
    const int w = m_background.width();
    const int h = m_background.height();
    btnClose = imageButton(this, kTransp + "close.png", kTransp + "close_h.png", kTransp + "close_p.png",
                           kTransp + "close_d.png", w - 51, 35);
    const std::string green = kTransp + "button/button_green_20h/";
    btnSave = imageButton(this, green + "normal.png", green + "hight.png", green + "pressed.png",
                          green + "disabled.png", 0, 0);
    btnSave->setGeometry(w - 136, h - 65, 100, 26);
    btnSave->setTextStyled(tr("SAVE"), &TextStyle::style_button_colored_11, &TextStyle::style_button_colored,
                           QStringLiteral(":/res/transp/Icon/mark_norm.png"),
                           QStringLiteral(":/res/transp/Icon/mark_norm.png"));
    const std::string red = kTransp + "button/button_red_20h/";
    btnCancel = imageButton(this, red + "normal.png", red + "hight.png", red + "pressed.png",
                            red + "disabled.png", 0, 0);
    btnCancel->setGeometry(w - 242, h - 65, 100, 26);
    btnCancel->setTextStyled(tr("CANCEL"), &TextStyle::style_button_colored_11, &TextStyle::style_button_colored,
                             QStringLiteral(":/res/transp/Icon/cross_norm.png"),
                             QStringLiteral(":/res/transp/Icon/cross_norm.png"));
    // Rows top, right, left, bottom; each with its up button above its down button.
    const int rowY[4] = {h - 192, h - 164, h - 220, h - 136};
    // On screen the rows run left, top, right, bottom, since the left row at h - 220 is the
    // highest. The index, row * 2 plus 0 for up or 1 for down, follows the order in which
    // setCropButton decodes its action number.
    for (int row = 0; row < 4; ++row) {
        const std::string up = kTransp + "up_btn.png";
        const std::string down = kTransp + "down_btn.png";
        stepButtons[size_t(row * 2)] = imageButton(this, up, up, up, up, w - 61, rowY[row]);
        stepButtons[size_t(row * 2 + 1)] = imageButton(this, down, down, down, down, w - 61, rowY[row] + 12);
    }
}

void CroppingWinBox::CreateEdits() {
    const int w = m_background.width();
    const int h = m_background.height();
    // Four characters at most, so 9999 is the largest crop that can be typed. The fields lie
    // inside the 77 by 20 boxes that paintBackground draws, two or three pixels below their tops,
    // so a field and its box have to be moved together.
    auto make = [&](int top, int bottom) {
        auto* edit = new Edit(this);
        edit->setOnlyDigital(true);
        edit->setText(QStringLiteral("0"));
        edit->setMaxLength(4);
        QFont font = edit->font();
        font.setPixelSize(12);
        edit->setFont(font);
        edit->setGeometry(QRect(QPoint(w - 139, top), QPoint(w - 70, bottom)));
        return edit;
    };
    editLeft = make(h - 218, h - 204);
    editTop = make(h - 189, h - 175);
    editRight = make(h - 160, h - 146);
    editBottom = make(h - 133, h - 119);
}

// Draws the labels, field boxes and preview border into the background once, so a repaint only has
// to copy it. A second call would draw over the first result.
void CroppingWinBox::paintBackground() {
    QImage face = m_background.toImage();
    const int w = face.width();
    const int h = face.height();
    QPainter painter(&face);
    const int x = w - 186;
    painter.drawImage(x, h - 214, TextStyle::style_label_gray.GenerateTextImage(tr("Left")));
    painter.drawImage(x, h - 186, TextStyle::style_label_gray.GenerateTextImage(tr("Top")));
    painter.drawImage(x, h - 158, TextStyle::style_label_gray.GenerateTextImage(tr("Right")));
    painter.drawImage(x, h - 130, TextStyle::style_label_gray.GenerateTextImage(tr("Bottom")));
    const QImage edit = PrepareGrayEditImage(77, 20);
    for (int y : {h - 221, h - 191, h - 162, h - 135})
        painter.drawImage(w - 139, y, edit);
    const QImage frame = ImageCroppingResize(
        SkinCache::instance().image(QStringLiteral(":/res/transp/croppingBox_preview.png")),
        m_previewArea.width() + 2, m_previewArea.height() + 2, 4, 4);
    // The border picture is one pixel larger than the preview area on every side, which keeps the
    // line outside the camera picture.
    painter.drawImage(m_previewArea.left() - 1, m_previewArea.top() - 1, frame);
    // The painter has to finish before the image it paints on is read.
    painter.end();
    m_background = QPixmap::fromImage(face);
}

// ---- Values and conversions (the state lock is held)

int CroppingWinBox::previewFrom(int source, float scale) {
    // The scale is frame pixels per preview pixel and must not be 0. Going there and back is not
    // exact: at scale 4, source 103 gives 26.3, cut to 26, and sourceFrom turns 26 into 104. That
    // is why typed and stepped values are kept in frame pixels and only the preview value is
    // derived from them.
    return static_cast<int>(static_cast<double>(source / scale) + kEdgeOffset);
}

int CroppingWinBox::sourceFrom(int preview, float scale) {
    return static_cast<int>(static_cast<double>(preview * scale) + kEdgeOffset);
}

// Returns a reference, so callers change the stored crop through it.
int& CroppingWinBox::sourceValue(Edge edge) {
    switch (edge) {
    case Edge::Top:
        return m_sourceCrop.top;
    case Edge::Right:
        return m_sourceCrop.right;
    case Edge::Left:
        return m_sourceCrop.left;
    case Edge::Bottom:
        return m_sourceCrop.bottom;
    }
    return m_sourceCrop.top;
}

int& CroppingWinBox::previewValue(Edge edge) {
    switch (edge) {
    case Edge::Top:
        return m_previewCrop.top;
    case Edge::Right:
        return m_previewCrop.right;
    case Edge::Left:
        return m_previewCrop.left;
    case Edge::Bottom:
        return m_previewCrop.bottom;
    }
    return m_previewCrop.top;
}

float CroppingWinBox::scaleOf(Edge edge) const {
    return edge == Edge::Top || edge == Edge::Bottom ? m_scaleY : m_scaleX;
}

int CroppingWinBox::fittedLength(Edge edge) const {
    return edge == Edge::Top || edge == Edge::Bottom ? m_fitted.height() : m_fitted.width();
}

int CroppingWinBox::oppositePreview(Edge edge) const {
    switch (edge) {
    case Edge::Top:
        return m_previewCrop.bottom;
    case Edge::Right:
        return m_previewCrop.left;
    case Edge::Left:
        return m_previewCrop.right;
    case Edge::Bottom:
        return m_previewCrop.top;
    }
    return 0;
}

int CroppingWinBox::minimumLength(Edge edge) const {
    return edge == Edge::Top || edge == Edge::Bottom ? m_minHeight : m_minWidth;
}

// Tells whether a crop in frame pixels still leaves the minimum length beside the opposite edge.
// The scale must be above 0. With a length of 480, an opposite crop of 100 and a minimum of 50 the
// limit is 330: at scale 4 a left crop of 1317 gives 329 and fits, 1318 gives 330 and does not.
// The top edge may reach the limit, the other three must stay below it.
bool CroppingWinBox::fits(Edge edge, int value) const {
    const float s = scaleOf(edge);
    const int limit = fittedLength(edge) - oppositePreview(edge) - minimumLength(edge);
    if (edge == Edge::Top)
        return static_cast<int>(static_cast<double>(value / s) + kTopOffset) <= limit;
    return static_cast<int>(static_cast<double>(value / s) + kEdgeOffset) < limit;
}

// With the scale still unknown the preview value stays as it was; setFittedImage derives all four
// once it has computed the scales.
void CroppingWinBox::derivePreview(Edge edge) {
    const float s = scaleOf(edge);
    if (s > 0)
        previewValue(edge) = previewFrom(sourceValue(edge), s);
}

// ---- The frame path

void CroppingWinBox::activateLater() {
    // The callers hold the state lock and may be on the capture thread, while a window may only be
    // activated on the GUI thread, so the call is queued. By the time it runs the dialog may be
    // hidden or gone, hence the checks.
    QMetaObject::invokeMethod(
        this,
        [window = QPointer<CroppingWinBox>(this)] {
            if (window && window->isVisible())
                window->activateWindow();
        },
        Qt::QueuedConnection);
}

void CroppingWinBox::requestRepaint() {
    // Called on the camera's thread for every frame: Qt's own queued call of the update() slot,
    // which Qt drops with the window, so nothing of ours is built on this thread for the GUI
    // thread to read.
    QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
}

// Fits a picture of this shape into the preview area, centred. For 1920 by 1080 in an area of 480
// by 360 at (45, 83) the width decides: the height is 1080 * 480 / 1920 = 270 and the top is 263 -
// 135 = 128, leaving 45 rows free above and below. A zero size is ignored, which also keeps the
// divisions valid.
void CroppingWinBox::setPreviewRectSize(int width, int height) {
    if (width == 0 || height == 0)
        return;
    std::lock_guard<Mutex> lock(m_stateLock);
    if (width == m_fitWidth && height == m_fitHeight)
        return;
    const int aw = m_previewArea.width();
    const int ah = m_previewArea.height();
    QRect fitted;
    if (float(aw) / float(ah) >= float(width) / float(height)) {
        const int fw = static_cast<int>(float(width * ah) / float(height));
        const int left = static_cast<int>(float(m_previewArea.left() + aw / 2) + float(width * ah) / (-2.0f * height));
        fitted = QRect(left, m_previewArea.top(), fw, ah);
    } else {
        const int fh = static_cast<int>(float(height * aw) / float(width));
        const int top = static_cast<int>(float(m_previewArea.top() + ah / 2) + float(height * aw) / (-2.0f * width));
        fitted = QRect(m_previewArea.left(), top, aw, fh);
    }
    // Stored before the rectangles are compared, so later frames of this size leave at the check
    // above.
    m_fitWidth = width;
    m_fitHeight = height;
    if (fitted == m_fitted)
        return;
    m_fitted = fitted;
    // Zero marks the scales as unknown, which makes the next setFittedImage compute them and check
    // the crop again.
    m_scaleX = 0;
    m_scaleY = 0;
    activateLater();
}

QSize CroppingWinBox::fittedSize() {
    std::lock_guard<Mutex> lock(m_stateLock);
    return m_fitted.size();
}

// The deep copy is needed because painting reads the picture later, when the caller's pixel buffer
// may have been reused.
void CroppingWinBox::setImage(const QImage& image, bool flip) {
    setFittedImage(image.copy(), flip, image.size());
}

// Every call replaces the picture, but the part after the scale check runs only for the first
// picture after a change of fit. Later frames therefore leave the user's edits alone.
void CroppingWinBox::setFittedImage(QImage image, bool flip, QSize source) {
    std::lock_guard<Mutex> lock(m_stateLock);
    m_previewImage = std::move(image);
    m_flip = flip;
    if (m_scaleX != 0 || m_scaleY != 0)
        return;
    // The scales and the crop are in the frame's pixels, whatever the stored picture's size.
    const int w = source.width();
    const int h = source.height();
    // A stored crop may come from another resolution. If a side is negative or two opposite sides
    // leave no pixel, all four are reset: left 700 and right 600 in a frame 1280 wide add up to
    // 1300, so nothing of that crop is kept.
    Crop& c = m_sourceCrop;
    if (c.top < 0 || c.right < 0 || c.left < 0 || c.bottom < 0 || c.top + c.bottom >= h || c.right + c.left >= w)
        c = Crop{};
    m_frameWidth = w;
    m_frameHeight = h;
    // A frame 1920 wide shown 480 wide gives a scale of 4.
    m_scaleX = m_fitted.width() > 0 ? float(w) / float(m_fitted.width()) : 0;
    m_scaleY = m_fitted.height() > 0 ? float(h) / float(m_fitted.height()) : 0;
    if (scalesKnown()) {
        for (Edge edge : {Edge::Top, Edge::Right, Edge::Left, Edge::Bottom})
            derivePreview(edge);
    }
    // Gives ApplyAspectRatio a valid crop to fall back to before the first edit, and lets the next
    // paint show the loaded crop.
    m_acceptedCrop = m_sourceCrop;
    m_shownCrop = m_previewCrop;
    activateLater();
}

// A zero in either number turns the aspect ratio off, because ApplyAspectRatio then returns at
// once.
void CroppingWinBox::setAspect(int width, int height) {
    std::lock_guard<Mutex> lock(m_stateLock);
    m_aspectWidth = width;
    m_aspectHeight = height;
}

// Takes frame pixels and has to come before the first picture: the range check and the preview
// values follow in setFittedImage while the scales are unknown.
void CroppingWinBox::setPreview(int top, int right, int left, int bottom) {
    std::lock_guard<Mutex> lock(m_stateLock);
    m_sourceCrop = Crop{top, right, left, bottom};
}

// The crop and the fitted rectangle are read under one lock, so they belong to the same moment.
void CroppingWinBox::getPreview(int& top, int& right, int& left, int& bottom, QRect& fitted) {
    std::lock_guard<Mutex> lock(m_stateLock);
    top = m_sourceCrop.top;
    right = m_sourceCrop.right;
    left = m_sourceCrop.left;
    bottom = m_sourceCrop.bottom;
    fitted = m_fitted;
}

CroppingWinBox::Crop CroppingWinBox::previewCrop() {
    std::lock_guard<Mutex> lock(m_stateLock);
    return m_previewCrop;
}

QPointF CroppingWinBox::scale() {
    std::lock_guard<Mutex> lock(m_stateLock);
    return QPointF(m_scaleX, m_scaleY);
}

bool CroppingWinBox::hasFrame() {
    std::lock_guard<Mutex> lock(m_stateLock);
    return !m_previewImage.isNull();
}

// ---- Editing

void CroppingWinBox::UpdateEdits(bool apply) {
    // The input methods call this with the lock already held. The ratio step comes before the
    // fields are written, so they show the corrected numbers.
    std::lock_guard<Mutex> lock(m_stateLock);
    if (apply && !m_freeAspect)
        ApplyAspectRatio();
    // Rewriting an edit reports its change back through setCropEdit, which finds the value held.
    // An edit that already shows its value is left alone: the field being typed in keeps its caret
    // and selection.
    const Crop values = m_sourceCrop;
    const auto show = [](Edit* edit, int value) {
        const QString text = QString::number(value);
        if (edit->text() != text)
            edit->setText(text);
    };
    // The numbers come from a copy because setText can lead back through setCropEdit into this
    // method before the next field is written.
    show(editTop, values.top);
    show(editRight, values.right);
    show(editLeft, values.left);
    show(editBottom, values.bottom);
    // Painting uses m_shownCrop, so a change becomes visible only after the ratio and the fields
    // are settled.
    m_shownCrop = m_previewCrop;
}

// Actions 3 to 10 are pairs in the order of kEdges, the first of a pair raising the crop and the
// second lowering it: 5 gives index 1 and remainder 0, which raises right, and 6 lowers it. A step
// is one frame pixel, so at scale 4 the drawn edge may not move. Other action numbers only refresh
// the fields.
void CroppingWinBox::setCropButton(int action) {
    std::lock_guard<Mutex> lock(m_stateLock);
    static constexpr Edge kEdges[] = {Edge::Top, Edge::Right, Edge::Left, Edge::Bottom};
    if (action >= 3 && action <= 10 && scalesKnown()) {
        const Edge edge = kEdges[(action - 3) / 2];
        int& value = sourceValue(edge);
        if ((action - 3) % 2 == 0) {
            if (fits(edge, value + 1))
                ++value;
        } else if (value > 0) {
            --value;
        }
        derivePreview(edge);
    }
    UpdateEdits(true);
}

void CroppingWinBox::setCropEdit(int action) {
    std::lock_guard<Mutex> lock(m_stateLock);
    Edge edge = Edge::Top;
    Edit* edit = nullptr;
    switch (action) {
    case 20:
        edge = Edge::Top, edit = editTop;
        break;
    case 21:
        edge = Edge::Right, edit = editRight;
        break;
    case 22:
        edge = Edge::Left, edit = editLeft;
        break;
    case 23:
        edge = Edge::Bottom, edit = editBottom;
        break;
    default:
        return;
    }
    bool parsed = false;
    // Empty or unreadable text counts as 0 and so removes the crop on that side.
    const int typed = edit->text().toInt(&parsed, 10);
    const int a = parsed ? typed : 0;
    int& value = sourceValue(edge);
    if (a <= 0)
        value = 0;
    else if (scaleOf(edge) > 0 && fits(edge, a))
        value = a;
    // A number that does not fit, or comes before the scale is known, has left the held value
    // unchanged, and UpdateEdits writes that value back into the field.
    derivePreview(edge);
    UpdateEdits(true);
}

// Restores the ratio by recomputing a single edge from the size the other edges leave. The caller
// holds the state lock. If that edge has no valid position, the last accepted crop comes back.
void CroppingWinBox::ApplyAspectRatio() {
    if (m_frameWidth == 0 || m_frameHeight == 0 || m_aspectWidth == 0 || m_aspectHeight == 0 || !scalesKnown())
        return;
    std::lock_guard<Mutex> aspect(m_aspectLock);
    const double r = double(m_aspectWidth) / double(m_aspectHeight);
    const int W = m_frameWidth;
    const int H = m_frameHeight;
    Crop& s = m_sourceCrop;
    Crop& p = m_previewCrop;
    const int cropW = W - s.left - s.right;
    const int cropH = H - s.top - s.bottom;
    // For an edge or corner drag the anchor stays at the press point, so these are total distances
    // since the press.
    const int dx = std::abs(m_mouse.x() - m_anchor.x());
    const int dy = std::abs(m_mouse.y() - m_anchor.y());
    const Edges& d = m_drag;

    // The edge to recompute belongs to the dimension the user did not drive. Outside a corner
    // drag, a changed height recomputes the right edge and a changed width the bottom edge, judged
    // against the sizes kept from the last call.
    Fix fix = Fix::None;
    // While the whole rectangle is being moved, rewriting the fields leads back here through
    // setCropEdit. Recomputing an edge then would resize what is only meant to move.
    if (d.all())
        return;
    // In a corner drag the longer movement leads: mostly vertical keeps the height and recomputes
    // the side edge, otherwise the width is kept and the top or bottom edge follows.
    if (d.left && d.top && !d.right && !d.bottom)
        fix = dy > dx ? Fix::Left : Fix::Top;
    else if (d.left && d.bottom && !d.right && !d.top)
        fix = dy > dx ? Fix::Left : Fix::Bottom;
    else if (d.right && d.top && !d.left && !d.bottom)
        fix = dy > dx ? Fix::Right : Fix::Top;
    else if (d.right && d.bottom && !d.left && !d.top)
        fix = dy > dx ? Fix::Right : Fix::Bottom;
    else if (cropH != m_lastCropHeight)
        fix = Fix::Right;
    else if (cropW != m_lastCropWidth)
        fix = Fix::Bottom;

    const int FW = m_fitted.width();
    const int FH = m_fitted.height();
    // The width that suits the present height, rounded. At 16:9 in a 1920 by 1080 frame with only
    // top = 100, the height is 980 and the width 1742, so the right crop becomes 1920 - 1742 =
    // 178.
    const int byHeight = static_cast<int>(cropH * r + 0.5);
    const int byWidth = static_cast<int>(cropW / r + 0.5);
    int n = 0;
    bool valid = true;
    int* source = nullptr;
    int* preview = nullptr;
    float sc = m_scaleX;
    switch (fix) {
    case Fix::None:
        break;
    case Fix::Left:
        // A negative result means the frame is too small for the wanted size; the second test
        // keeps the minimum size on screen. The other cases apply the same two tests to their own
        // edge.
        n = (W - s.right) - byHeight;
        valid = n >= 0 && previewFrom(n, m_scaleX) < FW - p.right - m_minWidth;
        source = &s.left, preview = &p.left;
        break;
    case Fix::Right:
        n = (W - s.left) - byHeight;
        valid = n >= 0 && previewFrom(n, m_scaleX) < FW - p.left - m_minWidth;
        source = &s.right, preview = &p.right;
        break;
    case Fix::Top:
        n = (H - s.bottom) - byWidth;
        sc = m_scaleY;
        valid = n >= 0 && previewFrom(n, m_scaleY) < FH - p.bottom - m_minHeight;
        source = &s.top, preview = &p.top;
        break;
    case Fix::Bottom:
        n = (H - s.top) - byWidth;
        sc = m_scaleY;
        valid = n >= 0 && previewFrom(n, m_scaleY) < FH - p.top - m_minHeight;
        source = &s.bottom, preview = &p.bottom;
        break;
    }
    if (source && valid) {
        *source = n;
        *preview = previewFrom(n, sc);
    } else if (source) {
        // Rolls back the whole crop, including the edge the user just moved, and derives the
        // preview values again so both forms still match.
        s = m_acceptedCrop;
        for (Edge edge : {Edge::Top, Edge::Right, Edge::Left, Edge::Bottom})
            derivePreview(edge);
    }
    // Remembered after the correction, so the next call can tell which dimension an edit has
    // changed.
    m_lastCropWidth = W - s.left - s.right;
    m_lastCropHeight = H - s.top - s.bottom;
    m_acceptedCrop = s;
}

// ---- Mouse and keys

void CroppingWinBox::mousePressEvent(QMouseEvent* event) {
    CustomDialog::mousePressEvent(event);
    m_anchor = event->position().toPoint();
    std::lock_guard<Mutex> lock(m_stateLock);
    // No hit test happens here: the drag takes the edges that the last mouse move found under the
    // cursor.
    m_drag = m_hover;
}

void CroppingWinBox::mouseReleaseEvent(QMouseEvent* event) {
    CustomDialog::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        m_drag = Edges{};
}

void CroppingWinBox::mouseMoveEvent(QMouseEvent* event) {
    CustomDialog::mouseMoveEvent(event);
    std::lock_guard<Mutex> lock(m_stateLock);
    if (m_closed)
        return;
    const QPoint at = event->position().toPoint();
    // While edges are held the hover test is skipped, so a fast mouse that leaves the band keeps
    // its edge.
    if (m_drag.any())
        drag(at.x(), at.y());
    else
        hover(at.x(), at.y());
}

// The order of the tests matters because the bands overlap: corners come before sides, and sides
// before the inside, which selects all four edges for a move. QRect::right() is the last pixel
// inside, so 1 is added to get the boundary: a rectangle at 45 and 480 wide has right() 524 and
// its boundary at 525.
void CroppingWinBox::hover(int x, int y) {
    const int leftX = m_fitted.left() + m_previewCrop.left;
    const int topY = m_fitted.top() + m_previewCrop.top;
    const int rightX = m_fitted.right() + 1 - m_previewCrop.right;
    const int bottomY = m_fitted.bottom() + 1 - m_previewCrop.bottom;
    const bool inRows = topY <= y && y <= bottomY;
    const bool inColumns = leftX <= x && x <= rightX;
    Edges h;
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (near(leftX, x) && near(topY, y))
        h.left = h.top = true, shape = Qt::SizeFDiagCursor;
    else if (near(leftX, x) && near(bottomY, y))
        h.left = h.bottom = true, shape = Qt::SizeBDiagCursor;
    else if (near(rightX, x) && near(topY, y))
        h.right = h.top = true, shape = Qt::SizeBDiagCursor;
    else if (near(rightX, x) && near(bottomY, y))
        h.right = h.bottom = true, shape = Qt::SizeFDiagCursor;
    else if (near(leftX, x) && inRows)
        h.left = true, shape = Qt::SizeHorCursor;
    else if (near(rightX, x) && inRows)
        h.right = true, shape = Qt::SizeHorCursor;
    else if (near(topY, y) && inColumns)
        h.top = true, shape = Qt::SizeVerCursor;
    else if (near(bottomY, y) && inColumns)
        h.bottom = true, shape = Qt::SizeVerCursor;
    else if (leftX < x && x < rightX && topY < y && y < bottomY)
        h = Edges{true, true, true, true}, shape = Qt::SizeAllCursor;
    m_hover = h;
    // The cursor is set only when its shape changes, not on every mouse move.
    if (cursor().shape() != shape)
        setCursor(shape);
}

void CroppingWinBox::drag(int x, int y) {
    // Without a frame there is no scale to turn the drag into frame pixels.
    if (!scalesKnown())
        return;
    m_mouse = QPoint(x, y);
    const int FL = m_fitted.left();
    const int FT = m_fitted.top();
    const int FW = m_fitted.width();
    const int FH = m_fitted.height();
    Crop& p = m_previewCrop;
    // The mouse position as a distance from each side, in the order top, right, left, bottom. With
    // a fitted rectangle of 480 by 270 at (45, 128), the point (145, 178) gives 50, 380, 100 and
    // 220. Only the edges being dragged take their value.
    Crop candidate{y - FT, m_fitted.right() + 1 - x, x - FL, m_fitted.bottom() + 1 - y};
    const bool moving = m_drag.all();
    // A move shifts opposite edges by equal and opposite amounts. A step that would push a side
    // out of range is refused as a whole, since limiting one edge alone would change the size. The
    // anchor advances on each event, so a step is measured from the previous mouse position.
    if (moving) {
        const int dx = x - m_anchor.x();
        const int dy = y - m_anchor.y();
        candidate = Crop{p.top + dy, p.right - dx, p.left + dx, p.bottom - dy};
        m_anchor = QPoint(x, y);
        if (candidate.left < 0 || candidate.right < 0 || candidate.top < 0 || candidate.bottom < 0 ||
            candidate.left > FW + 1 - m_minWidth - p.right || candidate.right > FW + 1 - m_minWidth - p.left ||
            candidate.top > FH + 1 - m_minHeight - p.bottom || candidate.bottom > FH + 1 - m_minHeight - p.top)
            return;
    }
    // Limits a crop to the range from 0 to what the opposite edge and the minimum size leave over.
    // Dragging sets the preview value first and derives the frame value from it, so at scale 4 an
    // edge moves in steps of 4 frame pixels.
    auto place = [](int value, int limit) { return value < 0 ? 0 : value > limit ? limit : value; };
    if (m_drag.left) {
        p.left = place(candidate.left, FW - m_minWidth - p.right);
        m_sourceCrop.left = sourceFrom(p.left, m_scaleX);
    }
    if (m_drag.right) {
        p.right = place(candidate.right, FW - p.left - m_minWidth);
        m_sourceCrop.right = sourceFrom(p.right, m_scaleX);
    }
    if (m_drag.top) {
        p.top = place(candidate.top, FH - m_minHeight - p.bottom);
        m_sourceCrop.top = sourceFrom(p.top, m_scaleY);
    }
    if (m_drag.bottom) {
        p.bottom = place(candidate.bottom, FH - m_minHeight - p.top);
        m_sourceCrop.bottom = sourceFrom(p.bottom, m_scaleY);
    }
    // A move keeps the size, so it skips the ratio step.
    UpdateEdits(!moving);
    update();
}

// The base class is not called, which keeps QDialog from closing the window on Escape or pressing
// a default button on Enter.
void CroppingWinBox::keyPressEvent(QKeyEvent* event) {
    DebugLog("Press %d", event->key());
    if (isAspectKey(event->key()))
        m_freeAspect = true;
}

void CroppingWinBox::keyReleaseEvent(QKeyEvent* event) {
    DebugLog("Release %d", event->key());
    if (isAspectKey(event->key()))
        m_freeAspect = false;
}

// ---- Painting and closing

void CroppingWinBox::paintEvent(QPaintEvent* event) {
    // Held for the whole paint, because the frame path may replace the picture from the capture
    // thread.
    std::lock_guard<Mutex> lock(m_stateLock);
    if (m_closed || !paintDialogBackground(*this, *event, m_background))
        return;
    QPainter painter(this);

    const int w = m_fitted.width();
    const int h = m_fitted.height();
    // With no picture, or one of another depth, only the background and the red outline are drawn.
    const int depth = m_previewImage.depth();
    if (!m_previewImage.isNull() && (depth == 24 || depth == 32) && w > 0 && h > 0) {
        const int bytes = depth / 8;
        const int rowBytes = w * bytes;
        const size_t needed = size_t(rowBytes) * size_t(h);
        // The buffer only grows, so repaints at the same size allocate nothing. The picture is
        // scaled into it even at equal size, because the shading below must not touch the stored
        // picture, which may be painted again.
        if (m_scratch.size() < needed)
            m_scratch.resize(needed);
        uint8_t* buffer = m_scratch.data();
        const QImage& src = m_previewImage;
        if (depth == 24) {
            ResizeNearest_24(src.constBits(), src.width(), src.height(), int(src.bytesPerLine()), 0, 0, src.width(),
                             src.height(), buffer, w, h, rowBytes);
            // Puts the bytes into the order of Format_RGB888, under which they are drawn below.
            // The 32-bit branch keeps the source's format instead.
            ColordepthConvert_swap(buffer, w, h, rowBytes, 24);
            if (m_flip)
                ImageFlipVertical(buffer, rowBytes, h);
        } else {
            ResizeNearest_32(src.constBits(), src.width(), src.height(), int(src.bytesPerLine()), 0, 0, src.width(),
                             src.height(), buffer, w, h, rowBytes);
            if (m_flip)
                ImageFlipVertical(buffer, rowBytes, h);
            // The fourth byte may hold no useful alpha, and in a translucent window other values
            // could let the desktop show through.
            ColordepthConvertSetAlphaChannel32(buffer, w, h, 255);
        }
        const Crop& c = m_shownCrop;
        const int dd = depth == 24 ? 0 : 1;
        const int middle = h - c.top - c.bottom;
        // Top and bottom bands span the full width while the side bands cover only the rows
        // between them, so no corner is darkened twice. This follows the flip, so the crop counts
        // from the top of the picture as seen.
        DrawImageColorRect(buffer, w, h, rowBytes, dd, 0, 0, w, c.top, 0, 0, 0, 192);
        DrawImageColorRect(buffer, w, h, rowBytes, dd, 0, h - c.bottom, w, c.bottom, 0, 0, 0, 192);
        DrawImageColorRect(buffer, w, h, rowBytes, dd, 0, c.top, c.left, middle, 0, 0, 0, 192);
        DrawImageColorRect(buffer, w, h, rowBytes, dd, w - c.right, c.top, c.right, middle, 0, 0, 0, 192);
        // Wraps the buffer without copying, so the buffer must stay unchanged until drawImage
        // returns. The row length is passed because Qt would otherwise expect rows padded to 4
        // bytes: 333 pixels of 3 bytes make 999.
        const QImage shown(buffer, w, h, rowBytes, depth == 24 ? QImage::Format_RGB888 : src.format());
        painter.drawImage(m_fitted.topLeft(), shown);
    }
    const Crop& c = m_shownCrop;
    painter.setPen(QColor(255, 0, 0));
    painter.setBrush(Qt::NoBrush);
    // Qt draws the right and bottom lines of an integer rectangle one pixel beyond its last pixel,
    // which puts them on the boundaries that hover tests.
    const QRect outline(QPoint(m_fitted.left() + c.left, m_fitted.top() + c.top),
                        QPoint(m_fitted.right() - c.right, m_fitted.bottom() - c.bottom));
    painter.drawRects(&outline, 1);
}

// The flag stops painting and mouse edits from here on. The lock is released before the dialog is
// hidden and its modal loop ends, so the frame path is not held up by that.
void CroppingWinBox::done(int result) {
    {
        std::lock_guard<Mutex> lock(m_stateLock);
        m_closed = true;
    }
    QDialog::done(result);
}

void CroppingWinBox::reject() {
    // Only a close from outside comes here (Escape is swallowed): it takes the close button's path.
    if (outsideCloseEvent)
        outsideCloseEvent->occured();
    else
        done(3);
}

// Ignoring the event keeps the window open until the path behind reject ends it through done. A
// window that is already hidden needs no such detour.
void CroppingWinBox::closeEvent(QCloseEvent* event) {
    if (!isVisible()) {
        event->accept();
        return;
    }
    event->ignore();
    reject();
}

// Must match the position CreateButtons gives the close button.
QPoint CroppingWinBox::buttonClosePos() const {
    return QPoint(sizeHint().width() - 51, 35);
}

// Both corners are included: a window 740 wide gets columns 25 to 714, which leaves 25 free on
// either side.
QRect CroppingWinBox::captionRect() const {
    return QRect(QPoint(25, 0), QPoint(width() - 26, 59));
}

QSize CroppingWinBox::sizeHint() const {
    return m_background.size();
}
