#pragma once

#include <QObject>
#include <QRegion>
#include <QSize>

#include <functional>

class QWidget;

// The soft shadow round every skinned window's face: the skins draw it in a translucent margin
// of kMargin pixels on each side. A compositing manager blends it over the desktop; without one
// the X server shows those pixels black, a band that frames the window. So a window that follows
// the shadow is cut to its face (a mask) while no compositing manager runs, and shows its whole
// margin while one does. The check is made again each time the window is shown. GUI thread only.
class SkinShadow : public QObject {
    Q_OBJECT
public:
    static constexpr int kMargin = 28;
    static constexpr int kCornerRadius = 5;

    // From now on the window is masked or not on each show and resize, while it has a translucent
    // background (a window without one draws no shadow and is left alone). Owned by the window.
    static void follow(QWidget& window);

    // Whether the desktop composites: a compositing manager runs, or the platform is no X11 one.
    static bool compositing();
    // Tests answer the question themselves; an empty function gives the desktop's answer back.
    static void setCompositingCheck(std::function<bool()> check);

    // The face of a window of that size: all but the margin, its corners rounded as the skins'.
    static QRegion faceRegion(const QSize& size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SkinShadow(QWidget& window);
    void apply(QWidget& window, bool checkAgain);

    bool composited = true;
};
