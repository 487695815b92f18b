// Every skinned window at the size it ships with, filled with the texts a user meets (the simulated
// camera and card, a channel, a recording name), walked for texts that do not show whole:
// shortened, wider or taller than their rectangle, or cut by the widget that holds them. The
// application comes from the main window's tests (GuiMainApp.cpp): offscreen, with the toolkit's
// fonts and recording views in place of web pages.

#include "GalleryCard.h"
#include "MessagesPage.h"
#include "TextFit.h"

#include "gui/account/AboutWindow.h"
#include "gui/account/LoginWindow.h"
#include "gui/adjust/AudioMixerWindow.h"
#include "gui/adjust/ColorCorrectionWindow.h"
#include "gui/adjust/CroppingWinBox.h"
#include "gui/main/DebugStatsWindow.h"
#include "gui/main/MainWindow.h"
#include "gui/preferences/CamPropertiesWindow.h"
#include "gui/preferences/DeviceConfigWnd.h"
#include "gui/preferences/SaveRecordingWindow.h"
#include "gui/preferences/SettingsWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/StyledComboBox.h"
#include "gui/widgets/WaitingWindow.h"
#include "support/root/RecordingRoot.h"

#include <QApplication>
#include <QComboBox>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The name the simulated camera gives itself.
const QString kCamera = QStringLiteral("Ostrivane Simulated Camera");

std::vector<TextMisfit> shownMisfits(QWidget& window, const QString& name) {
    window.show();
    QApplication::processEvents();
    std::vector<TextMisfit> misfits = findTextMisfits(window, name);
    window.hide();
    return misfits;
}

void expectWhole(QWidget& window, const char* name) {
    const std::vector<TextMisfit> misfits = shownMisfits(window, QString::fromLatin1(name));
    EXPECT_TRUE(misfits.empty()) << describe(misfits);
}

class NoColourObserver : public ColorCorrectionWindow::IObserver {
public:
    void OnEnabledChanged(bool) override {}
    void OnGeneralFactorChanged(double) override {}
    void OnLumaFactorChanged(double) override {}
    void OnChromaFactorChanged(double) override {}
    void OnChromaAngleShiftChanged(double) override {}
};

// The checker itself: a label too narrow, one too short for its descenders, a label cut by its
// parent and a shortened button are each reported; a roomy label is not.
TEST(TextFit, ReportsNarrowShortAndCutTextsAndPassesRoomyOnes) {
    QWidget window;
    window.resize(200, 100);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    auto label = [&](const char* name, const QRect& at, QWidget* parent) {
        auto* l = new QLabel(QString::fromLatin1(name), parent);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(font);
        l->setGeometry(at);
        return l;
    };
    label("Configuration", QRect(0, 0, 180, 14), &window);
    label("Find out more about certified devices", QRect(0, 20, 120, 20), &window);
    label("Roomy", QRect(0, 45, 180, 20), &window);
    auto* box = new QWidget(&window);
    box->setGeometry(150, 70, 50, 30);
    label("Cut", QRect(35, 0, 60, 20), box);
    const std::vector<TextMisfit> misfits = shownMisfits(window, QStringLiteral("test"));
    std::vector<std::string> reported;
    for (const TextMisfit& m : misfits)
        reported.push_back(m.text.toStdString());
    EXPECT_EQ(reported, (std::vector<std::string>{"Configuration", "Find out more about certified devices", "Cut"}))
        << describe(misfits);
}

TEST(TextFit, MainWindowWithTheSourceListOpen) {
    MainWindow window;
    window.comboChannel->addItem(QStringLiteral("demo"));
    window.comboQuality->addItem(QStringLiteral("HD + High + Medium + Mobile (1280x720)"));
    window.comboVideoSource->addItem(QStringLiteral("No Camera"), QStringLiteral("none"));
    window.comboVideoSource->addItem(kCamera, QStringLiteral("/dev/video9"));
    window.comboVideoSource->setCurrentRow(1);
    window.comboVideoSource->setListViewVisible(true);
    // The link at the bottom of the list is baked in at the panel's width, not stretched to it.
    EXPECT_EQ(window.comboVideoSource->downpanelButton()->bakedCaption().toStdString(),
              "Find out more about certified devices");
    expectWhole(window, "main window");
}

TEST(TextFit, PreferencesOnEveryPage) {
    SettingsWindow window;
    window.comboVideoSource->addItem(QStringLiteral("1. ") + kCamera);
    window.comboVideoSource->addItem(QStringLiteral("No Camera"));
    window.comboVideoSource->setCurrentIndex(0);
    for (int page : {SettingsWindow::GeneralPage, SettingsWindow::VideoPage, SettingsWindow::AudioPage,
                     SettingsWindow::DesktopPage, SettingsWindow::HotkeysPage, SettingsWindow::Live3DPage}) {
        SCOPED_TRACE(page);
        window.switchToPage(page);
        expectWhole(window, "preferences");
    }
}

TEST(TextFit, AccountAndRecordingWindows) {
    LoginWindow login;
    login.editUsername->setText(QStringLiteral("demo"));
    expectWhole(login, "login");
    AboutWindow about;
    about.SetVersion(QStringLiteral("20.2.39"));
    about.setHomeAddress(QStringLiteral("https://www.example.net"));
    expectWhole(about, "about");
    SaveRecordingWindow save;
    save.editName->setText(QStringLiteral("Concert"));
    expectWhole(save, "save recording");
}

TEST(TextFit, DeviceWindows) {
    DeviceConfigWnd config;
    config.SetCaptureDevice(std::make_shared<GalleryCard>());
    expectWhole(config, "device configuration");
    CamPropertiesWindow properties;
    properties.InitMediaTypes({galleryMediaType("BGRA32", "640x480p 30.00fps"),
                               galleryMediaType("UYVY", "1920x1080p 30.00fps")},
                              nullptr);
    expectWhole(properties, "camera properties");
}

TEST(TextFit, AdjustmentWindows) {
    RecordingRoot root;
    AudioMixerWindow mixer(&root);
    expectWhole(mixer, "mixer");
    CroppingWinBox cropping;
    expectWhole(cropping, "cropping");
    NoColourObserver observer;
    ColorCorrectionWindow colour(&observer, true, 1.0, 1.0, 1.0, 0.0);
    expectWhole(colour, "colour correction");
}

TEST(TextFit, MessagesWaitingAndStatistics) {
    for (MessageShot& shot : buildMessageWindows())
        expectWhole(*shot.window, qPrintable(shot.name));
    WaitingWindow waiting;
    expectWhole(waiting, "waiting");
    DebugStatsWindow stats(510, 106);
    expectWhole(stats, "debug statistics");
}

} // namespace
