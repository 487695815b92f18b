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

    // The colours the label paints with; fill them, then apply them with setPalette.
    QPalette& ownPalette() { return labelPalette; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image;
    QPalette labelPalette;
};

// A text label of a message window or hint: at geometry, in font, the text colour `normal` when
// active or inactive and `disabled` when disabled, aligned left and top, and plain text only (the
// texts may quote a server's reply).
Label* CreateTextLabel(QWidget* parent, const QRect& geometry, const QFont& font, const QColor& normal,
                       const QColor& disabled);
