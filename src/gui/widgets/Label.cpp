#include "gui/widgets/Label.h"

#include "gui/widgets/SkinCache.h"

#include <QEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

KeptTextLine::KeptTextLine() = default;

KeptTextLine::~KeptTextLine() = default;

bool KeptTextLine::drawable(const QString& text) {
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return false;
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == u'\x9c')
            return false;
    }
    return true;
}

void KeptTextLine::draw(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QString& text) {
    const QFont& font = painter.font();
    const int dpi = painter.device()->logicalDpiY();
    if (!layout || keptText != text || keptFont != font || keptDpi != dpi) {
        // The layout QPainter::drawText makes for one unwrapped line.
        layout = std::make_unique<QTextLayout>(text, font);
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setAlignment(Qt::AlignLeft);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
        layout->endLayout();
        keptText = text;
        keptFont = font;
        keptDpi = dpi;
        keptWidth = line.naturalTextWidth();
        // Unrounded, as QPainter places the line (QTextLine::height rounds up).
        keptHeight = line.ascent() + line.descent();
    }

    qreal x = 0;
    qreal y = 0;
    if (alignment & Qt::AlignBottom)
        y = box.height() - keptHeight;
    else if (alignment & Qt::AlignVCenter)
        y = (box.height() - keptHeight) / 2;
    const QTextLine line = layout->lineAt(0);
    if (alignment & Qt::AlignRight)
        x = box.width() - line.horizontalAdvance();
    else if (alignment & Qt::AlignHCenter)
        x = (box.width() - line.horizontalAdvance()) / 2;
    const QRectF bounds(box.x() + x, box.y() + y, keptWidth, keptHeight);
    const bool clip = !box.contains(bounds);
    if (clip) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    line.draw(&painter, QPointF(box.x() + x, box.y() + y));
    if (clip)
        painter.restore();
}

namespace {

// A text QLabel draws as one line of plain text.
bool isOneLinePlainText(const QLabel& label) {
    const QString text = label.text();
    if (!KeptTextLine::drawable(text))
        return false;
    const Qt::TextFormat format = label.textFormat();
    if (format == Qt::RichText || format == Qt::MarkdownText)
        return false;
    if (format == Qt::AutoText && Qt::mightBeRichText(text))
        return false;
    return true;
}

} // namespace

Label::Label(QWidget* parent) : QLabel(parent) {
    labelPalette = palette();
    labelPalette.setBrush(QPalette::All, QPalette::Window, QColor(255, 255, 255, 0));
    labelPalette.setBrush(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128, 255));
    labelPalette.setBrush(QPalette::Active, QPalette::WindowText, QColor(208, 208, 208, 255));
    labelPalette.setBrush(QPalette::Inactive, QPalette::WindowText, QColor(208, 208, 208, 255));
    applyingPalette = true;
    setPalette(labelPalette);
    applyingPalette = false;
}

Label::~Label() = default;

void Label::setImage(const QImage& picture) {
    image = picture;
    setGeometry(x(), y(), std::max(width(), image.width()), std::max(height(), image.height()));
}

void Label::setImage(const QString& resourcePath) {
    setImage(SkinCache::instance().image(resourcePath));
}

QSize Label::sizeHint() const {
    return QLabel::sizeHint().expandedTo(image.size());
}

void Label::paintEvent(QPaintEvent* event) {
    if (!image.isNull()) {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), image);
    }
    if (paletteToApply) {
        applyingPalette = true;
        setPalette(labelPalette);
        applyingPalette = false;
        paletteToApply = false;
    }
    QPainter painter(this);
    if (!drawKeptText(painter)) {
        painter.end();
        QLabel::paintEvent(event);
    }
}

bool Label::drawKeptText(QPainter& painter) {
    const Qt::Alignment align = alignment();
    const Qt::Alignment horizontal = align & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter);
    const Qt::Alignment vertical = align & (Qt::AlignTop | Qt::AlignBottom | Qt::AlignVCenter);
    const QFont& font = painter.font();
    if (align != (horizontal | vertical) || layoutDirection() != Qt::LeftToRight || wordWrap() ||
        frameShape() != QFrame::NoFrame || indent() >= 0 || buddy() ||
        (textInteractionFlags() &
         (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable)) ||
        font.underline() || font.overline() || font.strikeOut() || !isOneLinePlainText(*this))
        return false;

    const int m = margin();
    const QRectF box(contentsRect().adjusted(m, m, -m, -m));
    painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
    keptLine.draw(painter, box, align, text());
    return true;
}

void Label::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && !applyingPalette)
        paletteToApply = true;
    QLabel::changeEvent(event);
}

Label* CreateTextLabel(QWidget* parent, const QRect& geometry, const QFont& font, const QColor& normal,
                       const QColor& disabled) {
    QPalette colours;
    colours.setColor(QPalette::Active, QPalette::WindowText, normal);
    colours.setColor(QPalette::Inactive, QPalette::WindowText, normal);
    colours.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    auto* label = new Label(parent);
    label->setGeometry(geometry);
    label->setFont(font);
    label->setPalette(colours);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    return label;
}
