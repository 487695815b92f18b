#include "gui/widgets/ComboBox.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/DeviceListModel.h"
#include "gui/widgets/ImageUtils.h"
#include "gui/widgets/ListView.h"
#include "gui/widgets/ScrollBar.h"
#include "gui/widgets/SkinCache.h"
#include "gui/widgets/TextStyle.h"

#include "Control/DebugLog.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

ComboBox::ComboBox(QWidget* parent, RowPainter rows)
    : QWidget(parent), m_rowPainter(rows), m_showListHandler(this, &ComboBox::btnShowListViewPressed) {
    m_button = new Button(this);
    m_button->setPressedEvent(&m_showListHandler);
    installModel();
    setFocusPolicy(Qt::StrongFocus);
    m_button->setFocusPolicy(Qt::NoFocus);
}

ComboBox::~ComboBox() {
    delete m_button;
    delete m_downpanelButton;
    // The list goes before the model it shows.
    delete m_listView;
}

void ComboBox::installModel() {
    auto fresh = std::make_unique<DeviceListModel>();
    // The list lets go of the old model before it goes.
    if (m_listView)
        m_listView->setModel(fresh.get());
    m_model = std::move(fresh);
}

ListView* ComboBox::listView() const {
    if (m_listView)
        return m_listView;
    auto* self = const_cast<ComboBox*>(this);
    auto* made = new ListView(self, m_rowPainter == RowPainter::OwnersDelegate);
    m_listView = made;
    connect(made, &QAbstractItemView::clicked, self, &ComboBox::itemSelected, Qt::DirectConnection);
    made->hide();
    made->setEditTriggers(QAbstractItemView::NoEditTriggers);
    made->setIconSize(QSize(10, 10));
    made->setFocusPolicy(Qt::NoFocus);
    // Stacked as a list made with the drop-down would be: over the face, under the down panel.
    if (m_downpanelButton)
        made->stackUnder(m_downpanelButton);
    for (const ScrollImages& images : m_scrollImages)
        applyScrollImages(*made, images);
    made->setCustomScroll(m_customScroll);
    made->setGeometry(m_listGeometry);
    if (m_customScroll)
        made->placeScrollBar();
    made->setModel(m_model.get());
    if (m_rowDelegate) {
        m_rowDelegate->setParent(made);
        made->setItemDelegate(m_rowDelegate);
    }
    return made;
}

bool ComboBox::listShown() const {
    return m_listView && m_listView->isVisible();
}

bool ComboBox::customScroll() const {
    return m_listView ? m_listView->customScroll() : m_customScroll;
}

QRect ComboBox::listGeometry() const {
    return m_listView ? m_listView->geometry() : m_listGeometry;
}

void ComboBox::setListGeometry(const QRect& geometry) {
    if (m_listView) {
        m_listView->setGeometry(geometry);
        return;
    }
    // As a widget takes it: no size below zero.
    m_listGeometry = QRect(geometry.topLeft(), geometry.size().expandedTo(QSize(0, 0)));
}

void ComboBox::placeScrollBar() {
    if (m_listView) {
        m_listView->placeScrollBar();
        return;
    }
    m_listGeometry.setHeight(m_scrollLength);
}

void ComboBox::setRowDelegate(QAbstractItemDelegate* delegate) {
    if (m_listView) {
        delegate->setParent(m_listView);
        m_listView->setItemDelegate(delegate);
        return;
    }
    delegate->setParent(this);
    m_rowDelegate = delegate;
}

QImage ComboBox::resizeImageWidthByCropping(const QImage& source, int width) {
    const int w = source.width();
    if (source.isNull() || w >= width)
        return source;
    const QImage input = source.depth() % 8 == 0 ? source : source.convertToFormat(QImage::Format_ARGB32);
    QImage result(width, input.height(), input.format());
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
    return ::resizeImageHeightByCropping(source, height + 50);
}

QImage ComboBox::fittedPanel(const QImage& skin, int width, int height) {
    return resizeImageHeightByCropping(resizeImageWidthByCropping(skin, width), height);
}

QImage ComboBox::widenedSkin(const QString& path) const {
    const QImage image = SkinCache::instance().image(path);
    return image.width() < width() ? resizeImageWidthByCropping(image, width()) : image;
}

void ComboBox::setButtonImages(const QString& normal, const QString& hover, const QString& pressed,
                               const QString& disabled) {
    m_button->setImages(widenedSkin(normal), widenedSkin(hover), widenedSkin(pressed), widenedSkin(disabled));
    m_button->setTextRightMargin(25);
    if (m_buttonWidth == 0)
        m_buttonWidth = m_button->width();
    if (m_listWidth == 0)
        m_listWidth = m_button->width();
    updateGeometry();
}

void ComboBox::setListViewDownpanelImage(const QString& normal, const QString& hover, const QString& pressed,
                                         const QString& disabled, int x, int y, const QString& caption) {
    const QImage text = TextStyle::style_label_gray.GenerateTextImage(caption);
    QImage faces[] = {widenedSkin(normal), widenedSkin(hover), widenedSkin(pressed), widenedSkin(disabled)};
    for (QImage& face : faces) {
        if (face.isNull())
            continue;
        QPainter painter(&face);
        painter.drawImage(QPoint(x, y), text);
    }
    if (!m_downpanelButton) {
        m_downpanelButton = new Button(this);
        m_downpanelButton->setFocusPolicy(Qt::NoFocus);
        m_downpanelButton->setVisible(listShown());
        if (m_downpanelPressedEvent)
            m_downpanelButton->setPressedEvent(m_downpanelPressedEvent);
    }
    m_downpanelButton->setImages(faces[0], faces[1], faces[2], faces[3]);
    if (m_listWidth == 0)
        m_listWidth = faces[0].width();
    updateGeometry();
}

void ComboBox::setDownpanelPressedEvent(HandledEvent* handler) {
    m_downpanelPressedEvent = handler;
    if (m_downpanelButton)
        m_downpanelButton->setPressedEvent(handler);
}

void ComboBox::setListViewImage(const QString& path) {
    m_listImagePath = path;
    const QRect list = listGeometry();
    m_listImage = fittedPanel(SkinCache::instance().image(path), list.width() + 10, list.height() + 10);
    updateGeometry();
}

void ComboBox::setScrollImages(const QString& upNormal, const QString& upHover, const QString& upPressed,
                               const QString& upDisabled, const QString& downNormal, const QString& downHover,
                               const QString& downPressed, const QString& downDisabled,
                               const QString& handleNormal, const QString& handleHover,
                               const QString& handlePressed, const QString& handleDisabled,
                               const QString& groove) {
    const ScrollImages images{upNormal,   upHover,     upPressed,    upDisabled,   downNormal,
                              downHover,  downPressed, downDisabled, handleNormal, handleHover,
                              handlePressed, handleDisabled, groove};
    if (m_listView) {
        applyScrollImages(*m_listView, images);
        m_listView->setCustomScroll(true);
    } else {
        m_scrollImages.push_back(images);
        m_scrollLength = ScrollBar::fittedLength(
            Qt::Vertical, {handleNormal, handleHover, handlePressed, handleDisabled}, groove);
        m_customScroll = true;
    }
    placeScrollBar();
}

void ComboBox::applyScrollImages(ListView& list, const ScrollImages& images) {
    list.scrollBar()->setImages({images[0], images[1], images[2], images[3]},
                                {images[4], images[5], images[6], images[7]},
                                {images[8], images[9], images[10], images[11]}, images[12]);
}

void ComboBox::correctListViewImage() {
    ListView* rows = listView();
    const QImage image = SkinCache::instance().image(m_listImagePath);
    int s = 0;
    for (int row = 0; row < m_model->rowCount(); ++row)
        s += rows->visualRect(m_model->index(row)).height() + 2;
    // The bar's own length, not the height the list's layout last gave it (which it has only once
    // the list was shown).
    if (rows->customScroll())
        rows->scrollBar()->updateStyle();
    const int t = rows->customScroll() ? rows->scrollBar()->height() - 15 : s - 10;
    m_listImage = fittedPanel(image, m_listWidth, t);
    resize(m_listWidth, m_button->height() + t);
    rows->resize(m_listWidth, s + 10);
    if (rows->customScroll())
        rows->placeScrollBar();
    updateGeometry();
    storeHeights();
    if (rows->isHidden())
        resize(m_button->size());
}

void ComboBox::updateGeometry() {
    const int d = m_downpanelButton ? m_downpanelButton->height() : 0;
    const int faceHeight = m_button->height();
    const int h = std::max(listGeometry().height() + faceHeight + 5 + d, height() - 50);
    resize(std::max(m_button->width(), m_listWidth), h);
    m_button->setGeometry(0, 0, m_buttonWidth, faceHeight);
    setListGeometry(QRect(5, faceHeight, m_listWidth - 10, height() - faceHeight - d));
    if (customScroll())
        placeScrollBar();
    if (m_downpanelButton)
        m_downpanelButton->setGeometry(5, height() - 5 - d, m_listWidth - 11, d);
}

void ComboBox::storeHeights() {
    m_openHeight = height();
    m_closedHeight = m_button->height();
}

void ComboBox::setListViewVisible(bool visible) {
    // A list not made yet is hidden already.
    if (visible || m_listView)
        listView()->setVisible(visible);
    if (visible)
        resize(m_listWidth, m_openHeight);
    else
        resize(m_button->size());
    if (m_downpanelButton)
        m_downpanelButton->setVisible(visible);
}

void ComboBox::btnShowListViewPressed() {
    if (listShown()) {
        // The loss of focus closes the panel; close it here when the focus was elsewhere already.
        clearFocus();
        if (listShown())
            setListViewVisible(false);
        return;
    }
    setListViewVisible(true);
    setFocus(Qt::MouseFocusReason);
}

void ComboBox::focusOutEvent(QFocusEvent* event) {
    if (listShown())
        setListViewVisible(false);
    QWidget::focusOutEvent(event);
}

void ComboBox::leaveEvent(QEvent* event) {
    if (listShown())
        setListViewVisible(false);
    QWidget::leaveEvent(event);
}

void ComboBox::paintEvent(QPaintEvent* event) {
    if (m_listView && m_listView->verticalScrollBar()->pageStep() != 0)
        m_listView->verticalScrollBar()->setPageStep(0);
    if (listShown()) {
        QPainter painter(this);
        painter.drawImage(QPoint(m_listView->x() - 5, m_listView->y() - 5), m_listImage);
    }
    QWidget::paintEvent(event);
}

void ComboBox::itemSelected() {
    const QModelIndex index = listView()->currentIndex();
    m_button->setText(m_model->data(index, Qt::DisplayRole).toString());
    const QIcon icon = m_model->getIcon(index);
    m_button->setOverlay(icon.isNull() ? QImage() : icon.pixmap(25, 17, QIcon::Normal, QIcon::Off).toImage(), 185,
                         5);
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
    // A list not made yet has no current row: setting one makes it.
    if (!m_listView)
        return -1;
    const QModelIndex index = m_listView->currentIndex();
    return index.isValid() ? index.row() : -1;
}

QString ComboBox::currentId() const {
    const int row = currentRow();
    if (row < 0)
        return QString();
    return m_model->getId(row);
}

bool ComboBox::getItem(int row, QString& text, QString& id) const {
    if (row < 0 || row >= m_model->rowCount())
        return false;
    text = m_model->data(m_model->index(row), Qt::DisplayRole).toString();
    id = m_model->getId(row);
    return true;
}

void ComboBox::setCurrentRow(int row) {
    if (row >= m_model->rowCount())
        return;
    ListView* rows = listView();
    if (row < 0) {
        rows->setCurrentIndex(QModelIndex());
        m_button->setText(QString());
        return;
    }
    rows->setCurrentIndex(m_model->index(row));
    m_button->setText(m_model->data(m_model->index(row), Qt::DisplayRole).toString());
}

void ComboBox::setCurrentRow(const QString& id) {
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->getId(row) == id) {
            setCurrentRow(row);
            return;
        }
    }
}
