#pragma once

#include <vector>

class QWidget;

// The order in which Tab walks the controls of a skinned window: as they sit on the screen, rows
// from top to bottom and each row from left to right, with the caption band (tabs and caption
// buttons above `captionBottom`) last; the walk goes round. A control counts while it takes Tab
// now: shown, enabled, and with Tab in its focus policy or in that of its focus proxy (a web view).
// Toolkit creation order, which the focus chain follows, never matters.
//
// GUI thread only; holds the window, which must outlive it.
class LayoutFocusOrder {
public:
    LayoutFocusOrder(QWidget& window, int captionBottom) : m_window(window), m_captionBottom(captionBottom) {}

    std::vector<QWidget*> controls() const;
    // Moves the focus to the control after (or before) the one holding it, or inside it; false
    // when no control takes Tab.
    bool moveFocus(bool next) const;
    // Gives the focus to the first control; false when there is none.
    bool focusFirst() const;

private:
    QWidget& m_window;
    int m_captionBottom;
};
