#include "gui/widgets/ListView.h"
#include "gui/widgets/ScrollBar.h"

ListView::ListView(QWidget* parent) : QListView(parent) {
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("QListView {border: none;}"
                                 "QListView::item:selected {background: transparent;color: white;"
                                 "border: 0px solid #316AC5;}"
                                 "QListView::item:hover {background: #316AC5;}"));
    QPalette colours = palette();
    const QColor clear(255, 255, 255, 0);
    colours.setColor(QPalette::All, QPalette::Window, clear);
    colours.setColor(QPalette::All, QPalette::Base, clear);
    colours.setColor(QPalette::All, QPalette::Text, Qt::white);
    setPalette(colours);
    m_scrollBar = new ScrollBar(Qt::Vertical, this);
    setVerticalScrollBar(m_scrollBar);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollBar->resize(0, 0);
    m_scrollBar->updateStyle();
    m_palette = palette();
}

void ListView::placeScrollBar() {
    if (!m_scrollBar)
        return;
    resize(width(), m_scrollBar->height());
    m_scrollBar->move(width() - m_scrollBar->width(), 0);
    m_scrollBar->updateStyle();
}

void ListView::paintEvent(QPaintEvent* event) {
    setPalette(m_palette);
    QListView::paintEvent(event);
}
