/*
 * Turns caption text into transparent images. GenerateTextImage looks up style and text in a cache
 * guarded by a mutex and on a miss calls renderText, which measures the text on a scratch image,
 * makes room for a shadow, then draws the shadow copy and the text. Double-size styles are drawn
 * at twice their size and scaled down by half. GenerateTextImageSmoothed measures and halves in a
 * similar way from its own arguments, without cache or shadow.
 */
#include "gui/widgets/TextStyle.h"

#include <QColor>
#include <QFont>
#include <QPainter>

#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

namespace {

// The constructor takes its size as points; setPixelSize replaces that, so captions do not vary
// with the screen's DPI. The weight of -1 is likewise only a placeholder until setWeight.
QFont captionFont(const QString& family, int size, bool italic, bool bold) {
    QFont font(family, size, -1, italic);
    font.setStretch(100);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setPixelSize(size);
    return font;
}

// Drops the alpha byte: 0x30202020 paints as solid (32, 32, 32).
QColor opaque(uint32_t argb) {
    return QColor(qRed(argb), qGreen(argb), qBlue(argb));
}

// Draws text left-aligned into rect on image and answers the bounding rectangle Qt reports.
QRect drawInto(QImage& image, const QFont& font, uint32_t color, const QRect& rect, const QString& text) {
    QPainter p(&image);
    p.setFont(font);
    p.setPen(opaque(color));
    QRect bounds;
    // The bounds enclose the whole text even where rect or the image is too small for it, which
    // lets callers measure on a tiny image. Without a wrap flag a long caption is not broken to
    // fit.
    p.drawText(rect, Qt::AlignLeft, text, &bounds);
    return bounds;
}

// Works from the right and bottom edges, so a margin left of or above the text counts towards the
// size. QRect's right is left + width - 1: bounds 41 wide starting at 0 have right 40 and give 20
// pixels. An edge below 2 gives a null image.
QImage halved(const QImage& image, const QRect& bounds) {
    const int width = bounds.right() / 2;
    const int height = bounds.bottom() / 2;
    if (width <= 0 || height <= 0)
        return QImage();
    return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Rendered captions by style and text: windows are built again and again from the same captions,
// and drawing text is the dearest part of building a skinned control. The images are handed out
// implicitly shared. The cache is emptied when it holds kMaxCaptions, so changing texts (read-outs,
// names) cannot grow it without end.
using CaptionKey = std::tuple<int, QString, bool, bool, bool, uint32_t, uint32_t, bool, int, int, QString>;
constexpr size_t kMaxCaptions = 512;

struct CaptionCache {
    std::mutex lock;
    std::map<CaptionKey, QImage> images;
};

CaptionCache& captionCache() {
    static CaptionCache cache;
    return cache;
}

constexpr uint32_t kBlack = 0xFF000000;
// Must stay above the shared styles: statics of one source file are initialised in the order they
// are defined, and each style copies this name.
const QString kArial = QStringLiteral("Arial");

} // namespace

TextStyle::TextStyle(int pixelSize, const QString& fontFamily, bool italic, bool bold, bool doubleSize,
                     uint32_t color, uint32_t shadowColor, bool shadow, int dx, int dy)
    : m_pixelSize(pixelSize), m_fontFamily(fontFamily), m_italic(italic), m_bold(bold),
      m_doubleSize(doubleSize), m_color(color), m_shadowColor(shadowColor), m_shadow(shadow),
      m_shadowDx(doubleSize ? 2 * dx : dx), m_shadowDy(doubleSize ? 2 * dy : dy) {}

// Copies the object instead of calling the constructor, which would double the stored shadow
// offsets a second time.
TextStyle TextStyle::withColor(uint32_t color) const {
    TextStyle copy = *this;
    copy.m_color = color;
    return copy;
}

QImage TextStyle::GenerateTextImage(const QString& text) const {
    if (text.isEmpty())
        return QImage();
    const CaptionKey key(m_pixelSize, m_fontFamily, m_italic, m_bold, m_doubleSize, m_color, m_shadowColor,
                         m_shadow, m_shadowDx, m_shadowDy, text);
    CaptionCache& cache = captionCache();
    {
        // Held for the lookup only, so the rendering below runs without the lock.
        std::lock_guard<std::mutex> hold(cache.lock);
        if (const auto found = cache.images.find(key); found != cache.images.end())
            return found->second;
    }
    const QImage image = renderText(text);
    std::lock_guard<std::mutex> hold(cache.lock);
    // Empties the whole cache, not its oldest entry: with 512 captions held, the next new one
    // leaves a cache of one. Images already handed out stay valid, as they share their data by
    // reference count.
    if (cache.images.size() >= kMaxCaptions)
        cache.images.clear();
    // If the same caption was added while the lock was free, emplace keeps that entry and this
    // call still returns its own image.
    cache.images.emplace(key, image);
    return image;
}

void TextStyle::clearRendered() {
    CaptionCache& cache = captionCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.images.clear();
}

QStringList TextStyle::renderedTexts() {
    CaptionCache& cache = captionCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    QStringList texts;
    // Element 10 of the key is the text. One text in several styles is listed once, and the order
    // follows the keys, not the time of rendering.
    for (const auto& [key, image] : cache.images)
        if (!texts.contains(std::get<10>(key)))
            texts.push_back(std::get<10>(key));
    return texts;
}

QImage TextStyle::renderText(const QString& text) const {
    const int size = m_doubleSize ? 2 * m_pixelSize : m_pixelSize;
    const QFont font = captionFont(m_fontFamily, size, m_italic, m_bold);

    // Only for measuring: what is drawn here is thrown away and just the bounds are kept.
    QImage scratch(15, 15, QImage::Format_ARGB32);
    scratch.fill(0);
    QRect bounds = drawInto(scratch, font, m_color, QRect(QPoint(0, 0), QPoint(15, 15)), text);

    QPoint textAt(0, 0);
    QPoint shadowAt(m_shadowDx, m_shadowDy);
    if (m_shadow) {
        bounds.setRight(bounds.right() + std::abs(m_shadowDx));
        bounds.setBottom(bounds.bottom() + std::abs(m_shadowDy));
        // A negative offset would put the shadow outside the image, so the text moves instead and
        // the shadow stays at 0. With a stored dy of -2 the image grows by 2 rows, the text starts
        // at row 2 and the shadow at row 0.
        if (m_shadowDx < 0) {
            textAt.setX(-m_shadowDx);
            shadowAt.setX(0);
        }
        if (m_shadowDy < 0) {
            textAt.setY(-m_shadowDy);
            shadowAt.setY(0);
        }
    }

    QImage result(bounds.width(), bounds.height(), QImage::Format_ARGB32);
    result.fill(0);
    // The colour alone decides whether a copy is drawn; m_shadow only makes room for it. A style
    // with shadow off, a black shadow colour and offsets of 0 gets a black copy exactly beneath
    // its text. The copy comes first so that the text covers it.
    if (m_shadowColor != 0)
        drawInto(result, font, m_shadowColor, bounds.translated(shadowAt - bounds.topLeft()), text);
    drawInto(result, font, m_color, bounds.translated(textAt - bounds.topLeft()), text);
    // Bounds with right 40 and bottom 23 and a stored shadow of (2, 2) become 42 and 25: the image
    // is 43 x 26 and the halved one 21 x 12.
    return m_doubleSize ? halved(result, bounds) : result;
}

// x and y are in final pixels, hence doubled for drawing, and remain in the result as an empty
// margin left of and above the text.
QImage GenerateTextImageSmoothed(const QString& text, int x, int y, int pixelSize, const QString& fontFamily,
                                 bool italic, bool bold, uint32_t color) {
    if (text.isEmpty())
        return QImage();
    const QFont font = captionFont(fontFamily, 2 * pixelSize, italic, bold);
    QRect bounds(QPoint(0, 0), QPoint(15, 15));
    QImage result;
    // The first pass measures; the second draws into an image sized to what it measured.
    for (int pass = 0; pass < 2; ++pass) {
        if (bounds.right() <= 0 || bounds.bottom() <= 0)
            return QImage();
        // Sized by the edges so that the margin fits in: with x = 3 and a text 40 wide, the text
        // starts at 6, right is 45, and halving gives 22 pixels.
        result = QImage(bounds.right(), bounds.bottom(), QImage::Format_ARGB32);
        result.fill(0);
        bounds =
            drawInto(result, font, color, bounds.translated(QPoint(2 * x, 2 * y) - bounds.topLeft()), text);
    }
    return halved(result, bounds);
}

// clang-format off
const TextStyle TextStyle::style_check_box_gray(10, kArial, false, true, true, 0xFF999999, kBlack, false, 0, 0);
const TextStyle TextStyle::style_check_box_white(10, kArial, false, true, true, 0xFFFFFFFF, kBlack, false, 0, 0);
const TextStyle TextStyle::style_label_gray(10, kArial, false, true, true, 0xFF999999, kBlack, false, 0, 0);
// The offset of 1 is stored as 2 and comes back to 1 pixel right and down after halving.
const TextStyle TextStyle::style_label_gray_sh(10, kArial, false, true, true, 0xFF999999, kBlack, true, 1, 1);
const TextStyle TextStyle::style_label_white(10, kArial, false, true, true, 0xFFFFFFFF, kBlack, false, 0, 0);
const TextStyle TextStyle::style_label_gray_11(11, kArial, false, true, true, 0xFF999999, kBlack, false, 0, 0);
const TextStyle TextStyle::style_label_white_11(11, kArial, false, true, true, 0xFFFFFFFF, kBlack, false, 0, 0);
const TextStyle TextStyle::style_label_white_12(12, kArial, false, true, true, 0xFFFFFFFF, kBlack, false, 0, 0);
const TextStyle TextStyle::style_label_white_12sh(12, kArial, false, true, true, 0xFFFFFFFF, kBlack, true, 1, 1);
const TextStyle TextStyle::style_label_white_14(14, kArial, false, true, true, 0xFFFFFFFF, kBlack, false, 0, 0);
const TextStyle TextStyle::style_button_white(10, kArial, false, true, true, 0xFFFFFFFF, kBlack, true, 1, 1);
const TextStyle TextStyle::style_button_white_11(11, kArial, false, true, true, 0xFFFFFFFF, kBlack, true, 1, 1);
const TextStyle TextStyle::style_button_white_disable_11(11, kArial, false, true, true, 0xFF000000, kBlack, false, 0, 0);
const TextStyle TextStyle::style_button_grey_disable_11(11, kArial, false, true, true, 0xFF8C8C8C, kBlack, false, 0, 0);
const TextStyle TextStyle::style_button_white_9(9, kArial, false, true, true, 0xFFFFFFFF, kBlack, true, 1, 1);
const TextStyle TextStyle::style_button_white_disable_9(9, kArial, false, true, true, 0xFF888888, kBlack, false, 0, 0);
const TextStyle TextStyle::style_button_white_13(13, kArial, false, true, true, 0xFFFFFFFF, kBlack, true, 1, 1);
// The shadow lies one pixel above the text, so renderText shifts the text down to make room.
const TextStyle TextStyle::style_button_colored(10, kArial, false, true, true, 0xFFFFFFFF, 0x30202020, true, 0, -1);
const TextStyle TextStyle::style_button_colored_11(11, kArial, false, true, true, 0xFFFFFFFF, 0x30202020, true, 0, -1);
// With a shadow colour of 0 only the text itself is drawn.
const TextStyle TextStyle::style_button_colored_disable_11(11, kArial, false, true, true, 0xFF333333, 0, false, 0, 0);
const TextStyle TextStyle::style_tab_white_11(11, kArial, false, true, true, 0xFFFFFFFF, kBlack, false, 0, 0);
const TextStyle TextStyle::style_lost_signal(35, kArial, false, true, true, 0xFFFFFFFF, kBlack, false, 0, 0);
// The two certify styles are not double size: they are drawn directly at 9 pixels and skip the
// halving.
const TextStyle TextStyle::style_certify_white(9, kArial, false, true, false, 0xFFFFFFFF, kBlack, false, 0, 0);
const TextStyle TextStyle::style_certify_blue(9, kArial, false, true, false, 0xFF0588D4, kBlack, false, 0, 0);
const TextStyle TextStyle::style_status_green(10, kArial, false, true, true, 0xFF14940E, kBlack, true, 0, 1);
const TextStyle TextStyle::style_status_red(10, kArial, false, true, true, 0xFFFF1800, kBlack, true, 0, 1);
const TextStyle TextStyle::style_status_yellow(10, kArial, false, true, true, 0xFFEAC81F, kBlack, true, 0, 1);
// clang-format on
