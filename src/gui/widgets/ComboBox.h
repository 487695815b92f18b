#pragma once

#include "gui/widgets/EventHandler.h"

#include <QAbstractItemDelegate>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class Button;
class DeviceListModel;
class HandledEvent;
class ListView;

// The skinned drop-down: a face button showing the current item and a panel that opens under it
// with a skin background, a list with a skinned scroll bar and optionally a button at its bottom
// (the down panel). The widget grows to the open panel and shrinks back to the face, so it is a
// child placed above its neighbours. It closes on a second click on the face, on the loss of focus,
// when the mouse leaves it and after a choice. Items carry a text, an optional icon or badge and an
// id. Skins come from the SkinCache. GUI thread only.
class ComboBox : public QWidget {
    Q_OBJECT
public:
    // Who paints the rows. The owner's delegate (set before the list is first shown) measures them
    // without the list's rows sheet, so the list takes that sheet only when first opened.
    enum class RowPainter { List, OwnersDelegate };
    explicit ComboBox(QWidget* parent = nullptr, RowPainter rows = RowPainter::List);
    ~ComboBox() override;

    void setButtonImages(const QString& normal, const QString& hover, const QString& pressed,
                         const QString& disabled);
    void setListViewDownpanelImage(const QString& normal, const QString& hover, const QString& pressed,
                                   const QString& disabled, int x, int y, const QString& caption);
    void setListViewImage(const QString& path);
    // Up arrow, down arrow and handle (normal, hover, pressed, disabled each), then the groove.
    void setScrollImages(const QString& upNormal, const QString& upHover, const QString& upPressed,
                         const QString& upDisabled, const QString& downNormal, const QString& downHover,
                         const QString& downPressed, const QString& downDisabled, const QString& handleNormal,
                         const QString& handleHover, const QString& handlePressed,
                         const QString& handleDisabled, const QString& groove);
    // Fits the panel background and the open size to the rows now in the list.
    void correctListViewImage();
    // Lays out face, list and down panel. Hides QWidget::updateGeometry.
    void updateGeometry();
    void storeHeights();
    void setListViewVisible(bool visible);
    void btnShowListViewPressed();
    // Kept until the down panel exists when it does not yet.
    void setDownpanelPressedEvent(HandledEvent* handler);
    // The list's row painter, owned by the drop-down until its list is made and by the list then,
    // painting the rows from when the list takes them.
    void setRowDelegate(QAbstractItemDelegate* delegate);

    void addItem(const QString& text, const QString& id);
    void addItem(const QString& text, const QIcon& badge, const QString& id);
    void addItem(const QIcon& icon, const QString& text, const QString& id);
    void addItems(const QStringList& texts);
    void removeItem(int row);
    // Installs a fresh empty model.
    void clear();

    int currentRow() const;
    QString currentId() const;
    bool getItem(int row, QString& text, QString& id) const;
    void setCurrentRow(int row);
    void setCurrentRow(const QString& id);

    // Widens an image by repeating its middle column; never narrows.
    static QImage resizeImageWidthByCropping(const QImage& source, int width);
    // The image made height + 50 rows high (the top half kept, the middle row repeated or middle rows
    // cut, the bottom half kept).
    static QImage resizeImageHeightByCropping(const QImage& source, int height);

    QSize sizeHint() const override { return size(); }

    Button* button() const { return m_button; }
    Button* downpanelButton() const { return m_downpanelButton; }
    // The list showing the rows. It is made, with the model and the row painter, when first shown,
    // measured, given a current row or handed out: most drop-downs are built and never opened, and
    // a list is dear to make. Until then the drop-down keeps what it set on it (its geometry, which
    // only this class sets, and the bar's images, whose length it takes from the skins) and answers
    // for it.
    ListView* listView() const;
    DeviceListModel* model() const { return m_model.get(); }
    const QImage& listImage() const { return m_listImage; }
    int openHeight() const { return m_openHeight; }

    int m_listWidth = 0;
    int m_buttonWidth = 0;
    // Called after the user picked an item; not owned.
    HandledEvent* m_itemSelectedEvent = nullptr;

protected:
    // Open: Up and Down move through the rows, Return or Enter picks the row, Escape closes the
    // panel and keeps the row it opened on. Closed: Space, Return, Enter or Down opens it.
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

public slots:
    void itemSelected();

private:
    // The thirteen scroll-bar images in the order setScrollImages takes them.
    using ScrollImages = std::array<QString, 13>;

    QImage widenedSkin(const QString& path) const;
    // The panel background for a list of that width and height: the skin widened, then made
    // height + 50 rows high.
    static QImage fittedPanel(const QImage& skin, int width, int height);
    void installModel();
    bool listShown() const;
    bool customScroll() const;
    QRect listGeometry() const;
    void setListGeometry(const QRect& geometry);
    // The list takes the bar's height; the bar moves to the list's right edge.
    void placeScrollBar();
    static void applyScrollImages(ListView& list, const ScrollImages& images);

    mutable ListView* m_listView = nullptr;
    Button* m_button = nullptr;
    Button* m_downpanelButton = nullptr;
    std::unique_ptr<DeviceListModel> m_model;
    RowPainter m_rowPainter;
    // Kept for the list while it is not made: where Qt puts a new child, then where this class puts
    // the list; the bar's images in the order set, its length, and whether the list scrolls with it.
    QRect m_listGeometry{0, 0, 100, 30};
    std::vector<ScrollImages> m_scrollImages;
    int m_scrollLength = 0;
    bool m_customScroll = false;
    // The row painter waiting for the list to take its rows.
    QPointer<QAbstractItemDelegate> m_rowDelegate;
    QImage m_listImage;
    EventHandler<ComboBox> m_showListHandler;
    HandledEvent* m_downpanelPressedEvent = nullptr;
    int m_closedHeight = 0;
    int m_openHeight = 0;
    int m_rowAtOpen = -1;
    QString m_listImagePath;
};
