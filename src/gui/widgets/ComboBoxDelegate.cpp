/*
 * Draws list rows in layers: the highlight strip first, then the badge mark, then the text, so the
 * text stays on top. The strip comes from the free stretching functions, whose path form fetches
 * the image and hands it to the image form. Unselected rows finish in QItemDelegate::paint, which
 * calls back into the drawDisplay override, so both kinds of row get the same shadowed text.
 */
#include "gui/widgets/ComboBoxDelegate.h"
#include "gui/widgets/DeviceListModel.h"
#include "gui/widgets/SkinCache.h"

#include "Control/RootServices.h"

#include <QPainter>

namespace {
const QString kHoverHighlight = QStringLiteral(":/res/transp/button/other/graySelectItem.png");
const QString kSelectedHighlight = QStringLiteral(":/res/transp/button/other/blueSelectItem.png");
} // namespace

void drawScaledRectWithFields(QPainter* painter, const QImage& image, const QRect& target, int left, int,
                              int right, int) {
    if (image.isNull())
        return;
    const int w = image.width();
    const int h = image.height();
    // Only the caps keep their source width. With caps of 3, a target 100 pixels wide has its
    // middle 94 filled from the image columns between the caps, so target and image must both be
    // wider than left + right.
    painter->drawImage(QRect(target.x(), target.y(), left, target.height()), image, QRect(0, 0, left, h));
    painter->drawImage(QRect(target.x() + left, target.y(), target.width() - left - right, target.height()),
                       image, QRect(left, 0, w - left - right, h));
    painter->drawImage(QRect(target.x() + target.width() - right, target.y(), right, target.height()), image,
                       QRect(w - right, 0, right, h));
}

void drawScaledRectWithFields(QPainter* painter, const QString& path, const QRect& target, int left, int top,
                              int right, int bottom) {
    drawScaledRectWithFields(painter, SkinCache::instance().image(path), target, left, top, right, bottom);
}

ComboBoxDelegate::ComboBoxDelegate(RootServices* root, QObject* parent) : QItemDelegate(parent), m_root(root) {
}

const QImage* ComboBoxDelegate::mark(bool highlighted) const {
    return m_root ? m_root->certifiedMark(highlighted) : nullptr;
}

void ComboBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QRect r = option.rect;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool selected = option.state & QStyle::State_Selected;
    const bool badge = index.data(DeviceListModel::BadgeRole).isValid();
    const QImage* markImage = nullptr;
    if (hovered || selected) {
        // Hover is tested first: a row both selected and under the mouse gets the gray strip,
        // though its text still takes the selected path below.
        drawScaledRectWithFields(painter, hovered ? kHoverHighlight : kSelectedHighlight, r.adjusted(1, 0, -1, 0),
                                 3, 0, 3, 0);
        if (badge)
            markImage = mark(true);
    } else if (badge) {
        markImage = mark(false);
    }
    if (markImage && !markImage->isNull())
        painter->drawImage(QPoint(r.width() - 5 - markImage->width(), r.y() + 2), *markImage);
    // The base paint can fill a selected row with the palette's highlight colour, which would
    // cover the strip, so such a row gets only its text here.
    if (selected)
        drawDisplay(painter, option, r, index.data(Qt::DisplayRole).toString());
    else
        QItemDelegate::paint(painter, option, index);
}

QSize ComboBoxDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return QItemDelegate::sizeHint(option, index) + QSize(0, 1);
}

void ComboBoxDelegate::drawDisplay(QPainter* painter, const QStyleOptionViewItem&, const QRect& rect,
                                   const QString& text) const {
    // The shadow goes first so that the white text covers it. For a rect at (0, 20) the shadow
    // starts at (6, 22) and the white text at (5, 21).
    painter->save();
    painter->setPen(QColor(14, 60, 87));
    painter->drawText(QRect(rect.x() + 6, rect.y() + 2, rect.width(), rect.height()), 0, text);
    painter->setPen(Qt::white);
    painter->drawText(QRect(rect.x() + 5, rect.y() + 1, rect.width(), rect.height()), 0, text);
    painter->restore();
}

void ComboBoxDelegateIc::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // A row without a decoration yields a null icon, which paints nothing.
    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    QItemDelegate::paint(painter, option, index);
    icon.paint(painter, option.rect, Qt::AlignLeft | Qt::AlignVCenter, QIcon::Normal, QIcon::On);
}
