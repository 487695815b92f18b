#pragma once

#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPalette>

#include <memory>

class QPainter;
class QTextLayout;

// One line of plain text laid out once and kept until the text, font or DPI changes, drawn where and
// as QPainter::drawText(box, alignment, text) draws it, with the painter's font and pen.
class KeptTextLine {
public:
    KeptTextLine();
    ~KeptTextLine();

    // Whether a text is one line drawn so: no line break or tab, no space at either end (which the
    // alignment would count differently).
    static bool drawable(const QString& text);
    // Draws a drawable text in a font without underline, overline or strike-out; the alignment is one
    // horizontal and one vertical flag at most.
    void draw(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QString& text);

private:
    std::unique_ptr<QTextLayout> layout;
    QString keptText;
    QFont keptFont;
    int keptDpi = 0;
    qreal keptWidth = 0;
    qreal keptHeight = 0;
};

// The text and picture label of every window: transparent, light grey text (mid grey when
// disabled), with an optional image drawn under its own content. A one-line plain text is laid out
// once and kept until its text or font changes, then drawn where and as QLabel draws it; any other
// content QLabel paints. GUI thread only.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);
    ~Label() override;

    // The label grows to the image and never shrinks.
    void setImage(const QImage& image);
    void setImage(const QString& resourcePath);

    QSize sizeHint() const override;

    // The colours the label paints with, whatever palette is set on it: fill them; the next paint
    // applies them.
    QPalette& ownPalette() {
        paletteToApply = true;
        return labelPalette;
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Draws the text from the kept layout; false when the label's content is not a one-line plain
    // text it can draw so (QLabel paints it then).
    bool drawKeptText(QPainter& painter);

    QImage image;
    KeptTextLine keptLine;
    QPalette labelPalette;
    // Set when the palette may differ from labelPalette (another palette was set, or ownPalette was
    // reached), so that a paint applies labelPalette only then, not every time.
    bool paletteToApply = false;
    bool applyingPalette = false;
};

// A text label of a message window or hint: at geometry, in font, the text colour `normal` when
// active or inactive and `disabled` when disabled, aligned left and top, and plain text only (the
// texts may quote a server's reply).
Label* CreateTextLabel(QWidget* parent, const QRect& geometry, const QFont& font, const QColor& normal,
                       const QColor& disabled);
