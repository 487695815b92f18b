#pragma once

#include <QObject>

class QWidget;

// Tells a link the user clicked from a navigation a script started: the engine reports both as
// link navigations. It watches the view's render widget (which the engine creates, and may
// replace, as a child of the view) for a left-button press or an activating key, and a link
// navigation counts as a click only when such input came since the last one.
class UserClickTracker : public QObject {
public:
    explicit UserClickTracker(QWidget* view);

    // True, once, when the user pressed since the last call.
    bool takeClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_pressed = false;
};
