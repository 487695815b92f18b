#pragma once

#include <QList>
#include <QRect>

#include <memory>

// What the monitor geometry reads of the screens, in Qt's global coordinates: per screen in
// Qt's order, the whole display and its available area (the display less panels and docks).
// DesktopHandlerQT reads the real screens through qtScreens(); tests hand it a list of their own.
class ScreenSource {
public:
    struct Screen {
        QRect displayRect;
        QRect workArea;
    };

    virtual ~ScreenSource() = default;
    virtual QList<Screen> screens() const = 0;
    // The index of the primary screen in screens().
    virtual int primaryScreen() const = 0;

    // QGuiApplication's screens, each with its own geometry and available geometry.
    static std::shared_ptr<const ScreenSource> qtScreens();
};
