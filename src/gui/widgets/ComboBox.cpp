/*
 * Opens and closes a list beneath a button by resizing the widget itself: closed it has the
 * button's size, open it also covers the list and an optional button at the bottom. A click on the
 * button runs btnShowListViewPressed; a click in the list or Enter runs itemSelected, which copies
 * the row to the button, informs the handler and closes. Skins are widened to the width the widget
 * has when they are set, so give it its width first. correctListViewImage measures the rows, so it
 * belongs after the items are added.
 */
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/DeviceListModel.h"
#include "gui/widgets/ImageUtils.h"
#include "gui/widgets/ListView.h"
#include "gui/widgets/ScrollBar.h"
#include "gui/widgets/SkinCache.h"
#include "gui/widgets/TextStyle.h"

#include "Control/DebugLog.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

ComboBox::ComboBox(QWidget* parent, RowPainter rows)
    : QWidget(parent), m_showListHandler(this, &ComboBox::btnShowListViewPressed) {
    m_button = new Button(this);
    m_listView = new ListView(this, rows == RowPainter::OwnersDelegate);
    connect(m_listView, &QAbstractItemView::clicked, this, &ComboBox::itemSelected, Qt::DirectConnection);
    m_listView->hide();
    m_button->setPressedEvent(&m_showListHandler);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    installModel();
    m_listView->setIconSize(QSize(10, 10));
    setFocusPolicy(Qt::StrongFocus);
    // A press on the list or the button must not take the focus from the combo box: focusOutEvent
    // would close the panel, and a click on the button would then find it closed and open it
    // again.
    m_listView->setFocusPolicy(Qt::NoFocus);
    m_button->setFocusPolicy(Qt::NoFocus);
}

ComboBox::~ComboBox() {
    delete m_button;
    delete m_downpanelButton;
    // The list goes before the model it shows.
    delete m_listView;
}

// The view gets the new model before the assignment to m_model destroys the old one, so it does
// not point at a dead model in between.
void ComboBox::installModel() {
    auto fresh = std::make_unique<DeviceListModel>();
    m_listView->setModel(fresh.get());
    m_model = std::move(fresh);
}

// Widens by repeating the middle column, so both ends keep their shape. From 10 to 16 pixels, m is
// 5 and extra 6: columns 0 to 5 are copied, 6 to 11 repeat column 5, and the old 6 to 9 land at 12
// to 15. An image already wide enough comes back unchanged.
QImage ComboBox::resizeImageWidthByCropping(const QImage& source, int width) {
    const int w = source.width();
    if (source.isNull() || w >= width)
        return source;
    const QImage input = source.depth() % 8 == 0 ? source : source.convertToFormat(QImage::Format_ARGB32);
    QImage result(width, input.height(), input.format());
    // Indexed pixels are copied as palette numbers and mean nothing without the source's colour
    // table.
    result.setColorTable(input.colorTable());
    const int bytes = input.depth() / 8;
    const int m = w / 2;
    const int extra = width - w;
    for (int y = 0; y < input.height(); ++y) {
        const uchar* from = input.constScanLine(y);
        uchar* to = result.scanLine(y);
        std::memcpy(to, from, size_t(m + 1) * size_t(bytes));
        for (int x = m + 1; x <= m + extra; ++x)
            std::memcpy(to + size_t(x) * size_t(bytes), from + size_t(m) * size_t(bytes), size_t(bytes));
        std::memcpy(to + size_t(m + 1 + extra) * size_t(bytes), from + size_t(m + 1) * size_t(bytes),
                    size_t(w - m - 1) * size_t(bytes));
    }
    return result;
}

QImage ComboBox::resizeImageHeightByCropping(const QImage& source, int height) {
    if (source.isNull())
        return source;
    // The :: picks the free function; without it the member would call itself without end. The
    // height asked for is 50 more than the argument, so 100 becomes 150.
    return ::resizeImageHeightByCropping(source, height + 50);
}

QImage ComboBox::widenedSkin(const QString& path) const {
    const QImage image = SkinCache::instance().image(path);
    return image.width() < width() ? resizeImageWidthByCropping(image, width()) : image;
}

void ComboBox::setButtonImages(const QString& normal, const QString& hover, const QString& pressed,
                               const QString& disabled) {
    m_button->setImages(widenedSkin(normal), widenedSkin(hover), widenedSkin(pressed), widenedSkin(disabled));
    // Clear of the face's rounded left end and of the drop-down arrow at its right.
    m_button->setTextOffset(8, 0);
    m_button->setTextRightMargin(25);
    // setImages gave the button the image's width; the first such width is kept, and
    // updateGeometry fits later skins to it.
    if (m_buttonWidth == 0)
        m_buttonWidth = m_button->width();
    if (m_listWidth == 0)
        m_listWidth = m_button->width();
    updateGeometry();
}

void ComboBox::setListViewDownpanelImage(const QString& normal, const QString& hover, const QString& pressed,
                                         const QString& disabled, int x, int y, const QString& caption) {
    // The faces are kept without the caption because updateGeometry starts from them whenever it
    // fits the button and bakes the caption.
    m_downpanelFaces = {widenedSkin(normal), widenedSkin(hover), widenedSkin(pressed), widenedSkin(disabled)};
    m_downpanelCaption = caption;
    m_downpanelCaptionAt = QPoint(x, y);
    if (!m_downpanelButton) {
        m_downpanelButton = new Button(this);
        m_downpanelButton->setFocusPolicy(Qt::NoFocus);
        m_downpanelButton->setVisible(m_listView->isVisible());
        if (m_downpanelPressedEvent)
            m_downpanelButton->setPressedEvent(m_downpanelPressedEvent);
    }
    m_downpanelButton->setImages(m_downpanelFaces[0], m_downpanelFaces[1], m_downpanelFaces[2], m_downpanelFaces[3]);
    if (m_listWidth == 0)
        m_listWidth = m_downpanelFaces[0].width();
    updateGeometry();
}

void ComboBox::setDownpanelPressedEvent(HandledEvent* handler) {
    // Remembered as well as passed on, so the handler may be set before or after the panel button
    // is made.
    m_downpanelPressedEvent = handler;
    if (m_downpanelButton)
        m_downpanelButton->setPressedEvent(handler);
}

void ComboBox::setListViewImage(const QString& path) {
    m_listImagePath = path;
    const QImage image = resizeImageWidthByCropping(SkinCache::instance().image(path), m_listView->width() + 10);
    m_listImage = resizeImageHeightByCropping(image, m_listView->height() + 10);
    updateGeometry();
}

void ComboBox::setScrollImages(const QString& upNormal, const QString& upHover, const QString& upPressed,
                               const QString& upDisabled, const QString& downNormal, const QString& downHover,
                               const QString& downPressed, const QString& downDisabled,
                               const QString& handleNormal, const QString& handleHover,
                               const QString& handlePressed, const QString& handleDisabled,
                               const QString& groove) {
    m_listView->scrollBar()->setImages({upNormal, upHover, upPressed, upDisabled},
                                       {downNormal, downHover, downPressed, downDisabled},
                                       {handleNormal, handleHover, handlePressed, handleDisabled}, groove);
    m_listView->setCustomScroll(true);
    m_listView->placeScrollBar();
}

void ComboBox::correctListViewImage() {
    const QImage image = SkinCache::instance().image(m_listImagePath);
    int s = 0;
    // Each row counts 2 pixels extra: four rows 20 high give s = 88, so without a custom scroll
    // bar t is 78 and the list is set to a height of 98.
    for (int row = 0; row < m_model->rowCount(); ++row)
        s += m_listView->visualRect(m_model->index(row)).height() + 2;
    // The bar's own length, not the height the list's layout last gave it (which it has only once
    // the list was shown).
    if (m_listView->customScroll())
        m_listView->scrollBar()->updateStyle();
    const int t = m_listView->customScroll() ? m_listView->scrollBar()->height() - 15 : s - 10;
    m_listImage = resizeImageHeightByCropping(resizeImageWidthByCropping(image, m_listWidth), t);
    // updateGeometry takes the current height less 50 as a lower bound, so the widget gets its new
    // size first; otherwise an earlier, taller panel could keep it tall.
    resize(m_listWidth, m_button->height() + t);
    m_listView->resize(m_listWidth, s + 10);
    if (m_listView->customScroll())
        m_listView->placeScrollBar();
    updateGeometry();
    // Must run while the widget still has its open height; just below, a closed box shrinks to the
    // button.
    storeHeights();
    if (m_listView->isHidden())
        resize(m_button->size());
}

void ComboBox::updateGeometry() {
    const int d = m_downpanelButton ? m_downpanelButton->height() : 0;
    const int faceHeight = m_button->height();
    // A list 98 high, a face of 30 and no panel button give 133, unless the present height less 50
    // is more. A limit of 0 means no limit.
    int h = std::max(m_listView->height() + faceHeight + 5 + d, height() - 50);
    if (m_openHeightLimit > 0)
        h = std::min(h, m_openHeightLimit);
    resize(std::max(m_button->width(), m_listWidth), h);
    m_button->setGeometry(0, 0, m_buttonWidth, faceHeight);
    m_listView->setGeometry(5, faceHeight, m_listWidth - 10, height() - faceHeight - d);
    if (m_listView->customScroll())
        m_listView->placeScrollBar();
    if (m_downpanelButton) {
        // The caption goes onto the faces once they have the panel's width, so fitting them does not
        // stretch it.
        m_downpanelButton->setImages(m_downpanelFaces[0], m_downpanelFaces[1], m_downpanelFaces[2],
                                     m_downpanelFaces[3]);
        m_downpanelButton->setGeometry(5, height() - 5 - d, m_listWidth - 11, d);
        m_downpanelButton->bakeCaption(m_downpanelCaption, m_downpanelCaptionAt, &TextStyle::style_label_gray);
    }
}

void ComboBox::storeHeights() {
    m_openHeight = height();
    m_closedHeight = m_button->height();
}

void ComboBox::setListViewVisible(bool visible) {
    m_listView->setVisible(visible);
    if (visible) {
        // Escape goes back to this row.
        m_rowAtOpen = currentRow();
        resize(m_listWidth, m_openHeight);
    } else
        resize(m_button->size());
    if (m_downpanelButton)
        m_downpanelButton->setVisible(visible);
}

void ComboBox::btnShowListViewPressed() {
    if (m_listView->isVisible()) {
        // The loss of focus closes the panel; close it here when the focus was elsewhere already.
        clearFocus();
        if (m_listView->isVisible())
            setListViewVisible(false);
        return;
    }
    setListViewVisible(true);
    // Holding the focus is what lets focusOutEvent close the panel when the user goes elsewhere.
    setFocus(Qt::MouseFocusReason);
}

void ComboBox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (!m_listView->isVisible()) {
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            setListViewVisible(true);
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    const int rows = m_model->rowCount();
    switch (key) {
    case Qt::Key_Escape:
        // Restores the button's text too, without informing the handler; -1 clears both.
        setCurrentRow(m_rowAtOpen);
        setListViewVisible(false);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (currentRow() >= 0)
            itemSelected();
        else
            setListViewVisible(false);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // With no current row, -1, either arrow lands on row 0: -1 + 1 is 0, and -2 is clamped up
        // to it. The inner max keeps the upper bound from falling below the lower one for an empty
        // model, which std::clamp does not allow.
        const int row = std::clamp(currentRow() + (key == Qt::Key_Up ? -1 : 1), 0, std::max(rows - 1, 0));
        if (rows > 0) {
            listView()->setCurrentIndex(m_model->index(row));
            listView()->scrollTo(m_model->index(row));
        }
        return;
    }
    default:
        // Tab and the rest leave the panel open for the focus change to close it.
        QWidget::keyPressEvent(event);
    }
}

void ComboBox::focusOutEvent(QFocusEvent* event) {
    if (m_listView->isVisible())
        setListViewVisible(false);
    QWidget::focusOutEvent(event);
}

// Moving onto the list or a button is no leave, as they are children; the panel closes when the
// mouse goes outside the widget.
void ComboBox::leaveEvent(QEvent* event) {
    if (m_listView->isVisible())
        setListViewVisible(false);
    QWidget::leaveEvent(event);
}

void ComboBox::paintEvent(QPaintEvent* event) {
    // Qt's item views set a page step when they lay out, so it is put back to 0 at paint time; the
    // test spares a needless change.
    if (m_listView->verticalScrollBar()->pageStep() != 0)
        m_listView->verticalScrollBar()->setPageStep(0);
    if (m_listView->isVisible()) {
        QPainter painter(this);
        // The image starts 5 pixels left of and above the list, as a frame round it; the children
        // paint over it.
        painter.drawImage(QPoint(m_listView->x() - 5, m_listView->y() - 5), m_listImage);
    }
    QWidget::paintEvent(event);
}

void ComboBox::itemSelected() {
    const QModelIndex index = m_listView->currentIndex();
    m_button->setText(m_model->data(index, Qt::DisplayRole).toString());
    const QIcon icon = m_model->getIcon(index);
    m_button->setOverlay(icon.isNull() ? QImage() : icon.pixmap(25, 17, QIcon::Normal, QIcon::Off).toImage(), 185,
                         5);
    // The handler runs once the button shows the new row and while the panel is still open. It
    // must not delete the combo box, which is used again afterwards.
    if (m_itemSelectedEvent)
        m_itemSelectedEvent->occured();
    setListViewVisible(false);
}

void ComboBox::addItem(const QString& text, const QString& id) {
    m_model->addItem(text, id);
}

void ComboBox::addItem(const QString& text, const QIcon& badge, const QString& id) {
    m_model->addItem(text, badge, id);
}

void ComboBox::addItem(const QIcon& icon, const QString& text, const QString& id) {
    m_model->addItem(icon, text, id);
}

void ComboBox::addItems(const QStringList& texts) {
    for (const QString& text : texts)
        m_model->addItem(text, QString());
}

void ComboBox::removeItem(int row) {
    m_model->removeItem(row);
}

void ComboBox::clear() {
    installModel();
}

int ComboBox::currentRow() const {
    const QModelIndex index = m_listView->currentIndex();
    return index.isValid() ? index.row() : -1;
}

QString ComboBox::currentId() const {
    const int row = currentRow();
    if (row < 0)
        return QString();
    return m_model->getId(row);
}

// When row is out of range, text and id are left untouched.
bool ComboBox::getItem(int row, QString& text, QString& id) const {
    if (row < 0 || row >= m_model->rowCount())
        return false;
    text = m_model->data(m_model->index(row), Qt::DisplayRole).toString();
    id = m_model->getId(row);
    return true;
}

// Shows a row without informing the handler, unlike itemSelected. A negative row clears the
// selection and the text; a row past the end is ignored.
void ComboBox::setCurrentRow(int row) {
    if (row >= m_model->rowCount())
        return;
    if (row < 0) {
        m_listView->setCurrentIndex(QModelIndex());
        m_button->setText(QString());
        return;
    }
    m_listView->setCurrentIndex(m_model->index(row));
    m_button->setText(m_model->data(m_model->index(row), Qt::DisplayRole).toString());
}

// The first row with the id wins; an unknown id leaves the selection as it is.
void ComboBox::setCurrentRow(const QString& id) {
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->getId(row) == id) {
            setCurrentRow(row);
            return;
        }
    }
}
