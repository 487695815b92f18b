/*
 * Answers from QGuiApplication at each call and keeps nothing, so a monitor added or removed shows
 * in the next call.
 */
#include "gui/widgets/ScreenSource.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

class QtScreens : public ScreenSource {
public:
    QList<Screen> screens() const override {
        QList<Screen> list;
        for (const QScreen* screen : QGuiApplication::screens())
            list.append({screen->geometry(), screen->availableGeometry()});
        return list;
    }

    int primaryScreen() const override {
        // With no primary screen indexOf gives -1, which becomes 0 even for an empty list.
        return int(
            std::max<qsizetype>(0, QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen())));
    }
};

} // namespace

std::shared_ptr<const ScreenSource> ScreenSource::qtScreens() {
    return std::make_shared<QtScreens>();
}
