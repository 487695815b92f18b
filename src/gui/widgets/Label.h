#pragma once

#include <QImage>
#include <QLabel>
#include <QPalette>

// The text and picture label of every window: transparent, light grey text (mid grey when
// disabled), with an optional image drawn under its own content. GUI thread only.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);

    // The label grows to the image and never shrinks.
    void setImage(const QImage& image);
    void setImage(const QString& resourcePath);

    QSize sizeHint() const override;
    // The image drawn under the content; null when none was set.
    const QImage& picture() const { return image; }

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
    QImage image;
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
