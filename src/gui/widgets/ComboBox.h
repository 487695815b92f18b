#pragma once

#include "gui/widgets/EventHandler.h"

#include <QIcon>
#include <QImage>
#include <QWidget>

#include <array>
#include <memory>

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
    // The open panel's height at most (face, list and down panel); the list scrolls in what is
    // left. 0: no limit. For a box whose panel would run past its window's edge.
    void setOpenHeightLimit(int limit) { m_openHeightLimit = limit; }
    void storeHeights();
    void setListViewVisible(bool visible);
    void btnShowListViewPressed();
    // Kept until the down panel exists when it does not yet.
    void setDownpanelPressedEvent(HandledEvent* handler);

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
    ListView* listView() const { return m_listView; }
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
    QImage widenedSkin(const QString& path) const;
    void installModel();

    ListView* m_listView = nullptr;
    Button* m_button = nullptr;
    Button* m_downpanelButton = nullptr;
    // The down panel's faces before its caption is baked in, the caption and where it goes.
    std::array<QImage, 4> m_downpanelFaces;
    QString m_downpanelCaption;
    QPoint m_downpanelCaptionAt;
    std::unique_ptr<DeviceListModel> m_model;
    QImage m_listImage;
    EventHandler<ComboBox> m_showListHandler;
    HandledEvent* m_downpanelPressedEvent = nullptr;
    int m_closedHeight = 0;
    int m_openHeight = 0;
    int m_openHeightLimit = 0;
    int m_rowAtOpen = -1;
    QString m_listImagePath;
};
