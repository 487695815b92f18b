/*
 * Remembers that the user pressed, until a navigation asks. The filter sits on the view, its
 * present children and those added later; takeClick() reads and clears the one flag, so two
 * presses before a navigation count as one.
 */
#include "gui/web/UserClickTracker.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

UserClickTracker::UserClickTracker(QWidget* view) : QObject(view) {
    view->installEventFilter(this);
    for (QObject* child : view->children())
        child->installEventFilter(this);
}

bool UserClickTracker::takeClick() {
    const bool pressed = m_pressed;
    m_pressed = false;
    return pressed;
}

bool UserClickTracker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child != this)
            child->installEventFilter(this);
        break;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_pressed = true;
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
            m_pressed = true;
        break;
    }
    default:
        break;
    }
    // The base class returns false: events are only watched and still reach the page.
    return QObject::eventFilter(watched, event);
}
