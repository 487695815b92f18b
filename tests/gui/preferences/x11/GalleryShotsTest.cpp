// The gallery's preferences, device configuration and camera properties pages on this program's
// X server: each window as the server shows it, kept as PNGs in gallery-preferences in the build
// folder.

#include "gui/preferences/CamPropertiesWindow.h"
#include "gui/preferences/DeviceConfigWnd.h"
#include "gui/preferences/SettingsWindow.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <set>

namespace {

const QString kShotFolder = QStringLiteral(OSTRIVANE_BINARY_DIR "/gallery-preferences");

// Runs the gallery's page on the program's display; true when it wrote its shots and ended. The
// tests run in processes of their own side by side, so each removes only its own earlier shots.
bool shootGalleryPage(const QString& page, const QString& shot, const QStringList& earlier) {
    QDir().mkpath(kShotFolder);
    for (const QString& name : earlier)
        QFile::remove(kShotFolder + '/' + name);
    QProcess gallery;
    gallery.start(QStringLiteral(WIDGET_GALLERY), {QStringLiteral("--page"), page, QStringLiteral("--shot"), shot});
    if (!gallery.waitForFinished(120000)) {
        gallery.kill();
        gallery.waitForFinished(5000);
        ADD_FAILURE() << "the gallery did not end";
        return false;
    }
    EXPECT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().toStdString();
    return gallery.exitCode() == 0;
}

QRgb rgbAt(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

int distinctColours(const QImage& image) {
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            seen.insert(rgbAt(image, x, y));
    return int(seen.size());
}

// The selected rows' blue face against the unselected rows' grey one.
bool bluish(QRgb pixel) { return qBlue(pixel) > qRed(pixel) + 40; }

const char* const kPreferencesTabs[] = {"general", "video", "audio", "desktop", "hotkeys"};

TEST(GalleryShots, DeviceConfigurationShowsItsRowsWithTheActiveInputsSelected) {
    const QString file = kShotFolder + QStringLiteral("/device-config.png");
    ASSERT_TRUE(shootGalleryPage(QStringLiteral("device-config"), file, {QStringLiteral("device-config.png")}));
    const QImage shot(file);
    ASSERT_EQ(shot.size(), DeviceConfigWnd().size());
    EXPECT_GT(distinctColours(shot), 40);
    // Rows of 81 from y 183 on the video side (SDI, HDMI, Component), HDMI active; Embedded active
    // over Analog on the audio side.
    EXPECT_FALSE(bluish(rgbAt(shot, 120, 200))) << std::hex << rgbAt(shot, 120, 200);
    EXPECT_TRUE(bluish(rgbAt(shot, 120, 330))) << std::hex << rgbAt(shot, 120, 330);
    EXPECT_FALSE(bluish(rgbAt(shot, 120, 410))) << std::hex << rgbAt(shot, 120, 410);
    EXPECT_TRUE(bluish(rgbAt(shot, 470, 250))) << std::hex << rgbAt(shot, 470, 250);
    EXPECT_FALSE(bluish(rgbAt(shot, 470, 330))) << std::hex << rgbAt(shot, 470, 330);
    // The lamps: lit on the selected rows (HDMI, Embedded) only.
    const struct Lamp {
        const char* name;
        QPoint centre;
        bool lit;
    } lamps[] = {{"SDI", {50, 223}, false},     {"HDMI", {55, 305}, true},      {"Component", {50, 385}, false},
                 {"Embedded", {381, 223}, true}, {"Analog", {381, 305}, false}};
    for (const Lamp& lamp : lamps) {
        const QRgb pixel = rgbAt(shot, lamp.centre.x(), lamp.centre.y());
        EXPECT_EQ(qGreen(pixel) > qRed(pixel) + 60 && qGreen(pixel) > qBlue(pixel) + 60, lamp.lit)
            << lamp.name << " " << std::hex << pixel;
    }
}

TEST(GalleryShots, CameraPropertiesShowTheirTwoListsAndButtons) {
    const QString file = kShotFolder + QStringLiteral("/cam-properties.png");
    ASSERT_TRUE(shootGalleryPage(QStringLiteral("cam-properties"), file, {QStringLiteral("cam-properties.png")}));
    const QImage shot(file);
    ASSERT_EQ(shot.size(), CamPropertiesWindow().size());
    EXPECT_GT(distinctColours(shot), 40);
    const QRgb cancel = rgbAt(shot, 140, 170);
    const QRgb save = rgbAt(shot, 240, 170);
    EXPECT_GT(qRed(cancel), qGreen(cancel) + 60) << std::hex << cancel;
    EXPECT_GT(qGreen(save), qRed(save) + 60) << std::hex << save;
}

TEST(GalleryShots, PreferencesGiveOneShotPerTabTheGeneralOneWithTheChannelPage) {
    QStringList shots;
    for (const char* tab : kPreferencesTabs)
        shots << QStringLiteral("preferences-") + QLatin1String(tab) + QStringLiteral(".png");
    ASSERT_TRUE(shootGalleryPage(QStringLiteral("preferences"), kShotFolder, shots));
    for (const char* tab : kPreferencesTabs) {
        SCOPED_TRACE(tab);
        const QImage shot(kShotFolder + QStringLiteral("/preferences-") + QLatin1String(tab) + QStringLiteral(".png"));
        ASSERT_EQ(shot.size(), QSize(566, 447));
        EXPECT_GT(distinctColours(shot), 20);
        // The stand-in page's blue link block sits in the web view on the general page only.
        EXPECT_EQ(rgbAt(shot, 180, 270) == 0x0088FFu, std::string(tab) == "general") << std::hex << rgbAt(shot, 180, 270);
    }
}

} // namespace
