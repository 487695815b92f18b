/*
 * Fills one of two device windows with made-up data and passes it to run(), which either enters
 * the event loop or takes one picture. Each window lives on the stack of its entry function, so it
 * lasts until run() returns.
 */
#include "DeviceConfigPage.h"
#include "PreferencesPage.h"

#include "GalleryCard.h"

#include "gui/preferences/CamPropertiesWindow.h"
#include "gui/preferences/DeviceConfigWnd.h"

#include <QApplication>


namespace {

// With a file the result is 0 for a written picture and 1 for a failed one. Without a file it is
// the event loop's exit code.
int run(QApplication& app, QWidget& window, const QString& file) {
    window.move(0, 0);
    window.show();
    if (file.isEmpty())
        return app.exec();
    waitUntilShown(window);
    return writeShot(window, file) ? 0 : 1;
}

} // namespace

int showDeviceConfig(QApplication& app, const QString& file) {
    DeviceConfigWnd window;
    window.SetCaptureDevice(std::make_shared<GalleryCard>());
    window.SetPreviewAspect(1920, 1080);
    return run(app, window, file);
}

int showCamProperties(QApplication& app, const QString& file) {
    CamPropertiesWindow window;
    window.InitMediaTypes({galleryMediaType("BGRA32", "640x480p 30.00fps"), galleryMediaType("UYVY", "640x480p 30.00fps"),
                           galleryMediaType("BGRA32", "320x240p 30.00fps")},
                          nullptr);
    return run(app, window, file);
}
