#pragma once

#include <QItemDelegate>

class RootServices;
class QImage;

// Paints a drop-down's rows in the skin: a stretched gray (under the mouse) or blue (selected)
// highlight, white text with a dark shadow one pixel right and down, and the root's certified mark
// at the right end of rows that carry a badge. The highlight skins come from the SkinCache.
// GUI thread only.
class ComboBoxDelegate : public QItemDelegate {
    Q_OBJECT
public:
    // The root gives the two certified marks; null: no marks are drawn.
    explicit ComboBoxDelegate(RootServices* root, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                     const QString& text) const override;

private:
    const QImage* mark(bool highlighted) const;

    RootServices* m_root;
};

// Paints a row with its icon over the whole row, left-aligned and vertically centred.
class ComboBoxDelegateIc : public QItemDelegate {
    Q_OBJECT
public:
    using QItemDelegate::QItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Paints image stretched horizontally into target with fixed left and right caps and the full
// height of target; top and bottom are accepted and not used. A null image draws nothing.
void drawScaledRectWithFields(QPainter* painter, const QImage& image, const QRect& target, int left, int top,
                              int right, int bottom);
// The same with a skin path, through the SkinCache.
void drawScaledRectWithFields(QPainter* painter, const QString& path, const QRect& target, int left, int top,
                              int right, int bottom);
