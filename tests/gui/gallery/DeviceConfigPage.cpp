#include "DeviceConfigPage.h"
#include "PreferencesPage.h"

#include "gui/preferences/CamPropertiesWindow.h"
#include "gui/preferences/DeviceConfigCard.h"
#include "gui/preferences/DeviceConfigWnd.h"

#include "gui/preferences/NamedMediaType.h"

#include <QApplication>

#include <map>

namespace {

std::shared_ptr<MediaTypeBase> type(const char* format, const char* name) {
    return std::make_shared<NamedMediaType>(format, name);
}

// A card that answers and does nothing.
class GalleryCard : public DeviceConfigCard {
public:
    std::string GetName() override { return "Simulated Card"; }
    std::string deviceName() override { return "Simulated Card"; }
    void GetVideoInputs(std::vector<SVideoInputInfo>& inputs) override {
        inputs = {{1, "SDI", SVideoInputInfo::SDI}, {2, "HDMI", SVideoInputInfo::HDMI},
                  {3, "Component", SVideoInputInfo::Component}};
    }
    bool ActivateVideoInput(int64_t) override { return true; }
    int64_t GetActiveVideoInput() override { return 2; }
    void GetAudioInputs(std::vector<SAudioInputInfo>& inputs) override {
        inputs = {{10, "Embedded", SAudioInputInfo::Embedded}, {11, "Analog", SAudioInputInfo::Analog}};
    }
    bool ActivateAudioInput(int64_t) override { return true; }
    int64_t GetActiveAudioInput() override { return 10; }
    void GetVideoInputMediaTypes(int64_t, Types& types) override { types = m_types; }
    std::shared_ptr<MediaTypeBase> GetMediaType() override { return m_types[1]; }
    void SetMediaType(const std::shared_ptr<MediaTypeBase>&) override {}
    void StartMonitoring() override {}
    void StopMonitoring() override {}
    void RenderAudioToSpeakers(bool) override {}
    void EnableAudioGrabbing() override {}
    void DisableAudioGrabbing() override {}
    void GetSDIChannels(int& left, int& right) override {
        left = 1;
        right = 2;
    }
    void SetSDIChannels(int, int) override {}

private:
    Types m_types = {type("UYVY", "1280x720p 50.00fps"), type("UYVY", "1920x1080p 25.00fps"),
                     type("V210", "1920x1080p 25.00fps")};
};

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
    window.InitMediaTypes({type("BGRA32", "640x480p 30.00fps"), type("UYVY", "640x480p 30.00fps"),
                           type("BGRA32", "320x240p 30.00fps")},
                          nullptr);
    return run(app, window, file);
}
