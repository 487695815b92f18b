#include "gui/widgets/ListView.h"
#include "gui/widgets/ScrollBar.h"

// Sets up a transparent list with its own scroll bar, and puts the style sheet on either at once
// or at the first show. setVisible is the last point for the late sheet, while paintEvent returns
// to the colours stored by the constructor.
ListView::ListView(QWidget* parent, bool sheetAtFirstShow) : QListView(parent) {
    setMouseTracking(true);
    if (sheetAtFirstShow)
        setFrameShape(QFrame::NoFrame); // as the sheet has it: the bar and rows are placed the same before it
    else
        styleRows();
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
    // Taken after setPalette, so that paintEvent restores the clear background and white text.
    m_palette = palette();
}

void ListView::styleRows() {
    // A sheet that is already set stays, so calling this at every show costs nothing more.
    if (!styleSheet().isEmpty())
        return;
    setStyleSheet(QStringLiteral("QListView {border: none;}"
                                 "QListView::item:selected {background: transparent;color: white;"
                                 "border: 0px solid #316AC5;}"
                                 "QListView::item:hover {background: #316AC5;}"));
}

void ListView::setVisible(bool visible) {
    // The sheet must be on before the base class shows the list, or the rows would first appear
    // unstyled.
    if (visible)
        styleRows();
    QListView::setVisible(visible);
}

void ListView::placeScrollBar() {
    if (!m_scrollBar)
        return;
    // The list follows the bar's height here, so the bar must be sized first.
    resize(width(), m_scrollBar->height());
    m_scrollBar->move(width() - m_scrollBar->width(), 0);
    m_scrollBar->updateStyle();
}

void ListView::paintEvent(QPaintEvent* event) {
    setPalette(m_palette);
    QListView::paintEvent(event);
}
