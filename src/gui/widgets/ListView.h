#pragma once

#include <QListView>
#include <QPalette>

class ScrollBar;

// The drop-down's list: transparent rows with white text that light up under the mouse, and a
// skinned vertical scroll bar placed along its right edge once the owner turns skinned scrolling on.
// A sheet sizes and paints the rows and takes the frame away; a list whose rows a delegate paints
// may take it only when first shown (most drop-downs are never opened).
// GUI thread only.
class ListView : public QListView {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr, bool sheetAtFirstShow = false);

    QSize sizeHint() const override { return size(); }
    void setVisible(bool visible) override;
    QRect rectForIndex(const QModelIndex& index) const { return QListView::rectForIndex(index); }

    ScrollBar* scrollBar() const { return m_scrollBar; }
    bool customScroll() const { return m_customScroll; }
    void setCustomScroll(bool on) { m_customScroll = on; }
    // The list takes the bar's height; the bar moves to the list's right edge.
    void placeScrollBar();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void styleRows();

    ScrollBar* m_scrollBar = nullptr;
    bool m_customScroll = false;
    QPalette m_palette;
};
