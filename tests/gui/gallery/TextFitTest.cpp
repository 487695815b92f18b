// Every skinned window at the size it ships with, filled with the texts a user meets (the simulated
// camera and card, a channel, a recording name), walked for texts that do not show whole:
// shortened, wider or taller than their rectangle, or cut by the widget that holds them; in English
// and again in Russian, with the translation the program ships, where every shown text must also
// be Russian but for the names, acronyms and the user's own data kept aside below. The application comes from
// the main window's tests (GuiMainApp.cpp): offscreen, with the toolkit's fonts and recording views in place
// of web pages. With OSTRIVANE_TEXT_FIT_SHOTS naming a folder, each window walked is also written there as
// "<window>-<language>.png".

#include "TextFit.h"
#include "ControlBarFixture.h"
#include "GalleryCard.h"
#include "MessagesPage.h"

#include "gui/account/AboutWindow.h"
#include "gui/account/LoginWindow.h"
#include "gui/adjust/AudioMixerWindow.h"
#include "gui/adjust/ColorCorrectionWindow.h"
#include "gui/adjust/CroppingWinBox.h"
#include "gui/controlbar/BroadcastWindow.h"
#include "gui/main/DebugStatsWindow.h"
#include "gui/main/MainWindow.h"
#include "gui/preferences/CamPropertiesWindow.h"
#include "gui/preferences/DeviceConfigWnd.h"
#include "gui/preferences/SaveRecordingWindow.h"
#include "gui/preferences/SettingsWindow.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/Edit.h"
#include "gui/widgets/SkinShadow.h"
#include "gui/widgets/StyledComboBox.h"
#include "gui/widgets/TextStyle.h"
#include "gui/widgets/WaitingWindow.h"
#include "settings/LevelName.h"
#include "settings/TranslateConst.h"
#include "support/root/RecordingRoot.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The name the simulated camera gives itself.
const QString kCamera = QStringLiteral("Ostrivane Simulated Camera");

// The language the windows are being walked in; the shots carry it in their names.
QString g_language = QStringLiteral("en");

// What may stay as it is in any language: the program's, its maker's and the maker's mobile site's
// names, the encoder's name, acronyms, key names, the language names, and what devices and the
// fixture name themselves (device, card, inputs, media types, channel, recording, version, address).
const QStringList kKeptAside = {QStringLiteral("Ostrivane"),
                                QStringLiteral("Marendowle Mobile"),
                                QStringLiteral("Marendowle"),
                                QStringLiteral("MARENDOWLE"),
                                QStringLiteral("H.264 Advanced"),
                                QStringLiteral("HD"),
                                QStringLiteral("DV"),
                                QStringLiteral("MP"),
                                QStringLiteral("OK"),
                                QStringLiteral("English"),
                                QStringLiteral("Russian"),
                                QStringLiteral("Ctrl"),
                                QStringLiteral("Shift"),
                                QStringLiteral("Alt"),
                                kCamera,
                                QStringLiteral("Simulated Card"),
                                QStringLiteral("SDI"),
                                QStringLiteral("HDMI"),
                                QStringLiteral("Component"),
                                QStringLiteral("Embedded"),
                                QStringLiteral("Analog"),
                                QStringLiteral("BGRA32"),
                                QStringLiteral("UYVY"),
                                QStringLiteral("640x480p 30.00fps"),
                                QStringLiteral("1920x1080p 30.00fps"),
                                QStringLiteral("1280x720p 50.00fps"),
                                QStringLiteral("1920x1080p 25.00fps"),
                                QStringLiteral("OstrivaneLogs.zip"),
                                QStringLiteral("demo"),
                                QStringLiteral("Concert"),
                                QStringLiteral("20.2.39"),
                                QStringLiteral("https://www.example.net")};

// The program's "No Camera" entry, as the root translates it.
QString noCamera() {
    return QCoreApplication::translate("GlobalCommander", "No Camera");
}

// Which windows must also show no English text in another language: all but the developers' own
// statistics window, which names its figures in short English codes.
enum class Words { Translated, Any };

std::vector<TextMisfit> shownMisfits(QWidget& window, const QString& name, Words words = Words::Translated) {
    window.show();
    QApplication::processEvents();
    std::vector<TextMisfit> misfits = findTextMisfits(window, name);
    if (g_language != QLatin1String("en") && words == Words::Translated) {
        window.grab(); // paints every face, so the captions drawn at paint time are rendered too
        for (TextMisfit& english : findEnglishTexts(window, name, kKeptAside))
            misfits.push_back(std::move(english));
    }
    TextStyle::clearRendered();
    if (const QString folder = qEnvironmentVariable("OSTRIVANE_TEXT_FIT_SHOTS"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        QString file = name + QLatin1Char('-') + g_language + QStringLiteral(".png");
        file.replace(QLatin1Char(' '), QLatin1Char('-'));
        window.grab().save(folder + QLatin1Char('/') + file);
    }
    window.hide();
    return misfits;
}

void expectWhole(QWidget& window, const char* name, Words words = Words::Translated) {
    const std::vector<TextMisfit> misfits = shownMisfits(window, QString::fromLatin1(name), words);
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

// Every window is walked in each language the program ships: the translation is installed as the
// program installs it, before the windows are made.
class TextFitIn : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        g_language = QString::fromLatin1(GetParam());
        TextStyle::clearRendered();
        if (g_language == QLatin1String("en"))
            return;
        ASSERT_TRUE(m_translator.load(QStringLiteral(OSTRIVANE_RESOURCES_DIR "/ostrivane_") + g_language));
        QCoreApplication::installTranslator(&m_translator);
        settings::TranslateConst::setTranslator(&m_translator);
    }
    void TearDown() override {
        settings::TranslateConst::setTranslator(nullptr);
        QCoreApplication::removeTranslator(&m_translator);
        g_language = QStringLiteral("en");
    }

private:
    QTranslator m_translator;
};

INSTANTIATE_TEST_SUITE_P(Languages, TextFitIn, ::testing::Values("en", "ru"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// The main window on its broadcast page, as the GUI root first shows it.
void showBroadcastPage(MainWindow& window) {
    window.currentPage = MainWindow::PageBroadcast;
    window.showPage(MainWindow::PageBroadcast);
    window.comboChannel->addItem(QStringLiteral("demo"));
    window.comboChannel->show();
}

// The quality entries as the main window lists them: the level's name and its bitrate.
std::vector<QString> qualityEntries() {
    const std::pair<settings::SettingsLevelType, int> levels[] = {
        {settings::LEVEL_MOBILE, 282},
        {settings::LEVEL_NORMAL, 796},
        {settings::LEVEL_MEDIUM_MOBILE, 1610},
        {settings::LEVEL_HIGH_MEDIUM_MOBILE, 4238},
        {settings::LEVEL_HD_MEDIUM_MOBILE, 6270},
        {settings::LEVEL_HD_HIGH_MEDIUM_MOBILE, 8898},
        {settings::LEVEL_CUSTOM, 796}};
    std::vector<QString> entries;
    for (const auto& [type, kbps] : levels) {
        for (const settings::LevelName& row : settings::LEVELS_NAMES) {
            if (row.type == type)
                entries.push_back(settings::TranslateConst::translation(row.name) + QStringLiteral(" (") +
                                  QString::number(kbps) +
                                  QCoreApplication::translate("GlobalCommander", "Kbps") + QLatin1Char(')'));
        }
    }
    return entries;
}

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

// The English check: a word of Latin letters counts unless it is kept aside, alone or inside a kept
// whole text; numbers, single letters and rich-text markup do not.
TEST(TextFit, TellsEnglishWordsFromNamesNumbersAndMarkup) {
    const QStringList aside = {QStringLiteral("Ostrivane"), QStringLiteral("HD"), kCamera};
    const std::pair<const char*, bool> cases[] = {
        {"Среднее + мобильное (1610Кбит/с)", false},
        {"Среднее + мобильное (1610Kbps)", true},
        {"HD + среднее", false},
        {"Ostrivane на платформе", false},
        {"1280 x 1024, 30.00fps", true},
        {"1280 x 1024", false},
        {"1. Ostrivane Simulated Camera", false},
        {"Simulated", true},
        {"<a href=\"https://x.example\">Подробнее</a>", false},
        {"CPU ABOVE 80%", true},
        {"", false},
    };
    for (const auto& [text, english] : cases)
        EXPECT_EQ(hasEnglishWord(QString::fromUtf8(text), aside), english) << text;
}

TEST_P(TextFitIn, EveryQualityOnTheMainWindowsFace) {
    MainWindow window;
    showBroadcastPage(window);
    for (const QString& entry : qualityEntries())
        window.comboQuality->addItem(entry);
    for (int i = 0; i < window.comboQuality->count(); ++i) {
        SCOPED_TRACE(window.comboQuality->itemText(i).toStdString());
        window.comboQuality->setCurrentIndex(i);
        const std::vector<TextMisfit> misfits = shownMisfits(window, QStringLiteral("main window quality"));
        EXPECT_TRUE(misfits.empty()) << describe(misfits);
    }
}

TEST_P(TextFitIn, MainWindowWithTheSourceListOpen) {
    MainWindow window;
    showBroadcastPage(window);
    window.comboQuality->addItem(qualityEntries()[2]);
    window.comboVideoSource->addItem(noCamera(), QStringLiteral("none"));
    window.comboVideoSource->addItem(kCamera, QStringLiteral("/dev/video9"));
    window.comboVideoSource->setCurrentRow(1);
    window.comboVideoSource->correctListViewImage(); // as after every refill of the list
    window.comboVideoSource->setListViewVisible(true);
    // Open, the list and the link at its foot end above the bottom edge of the window's face.
    EXPECT_LE(window.comboVideoSource->geometry().bottom(), MainWindow::kHeight - SkinShadow::kMargin);
    // The link at the bottom of the list is baked in at the panel's width, not stretched to it.
    EXPECT_EQ(window.comboVideoSource->downpanelButton()->bakedCaption(),
              QCoreApplication::translate("MainWindow", "Find out more about certified devices"));
    expectWhole(window, "main window");
}

TEST_P(TextFitIn, PreferencesOnEveryPage) {
    SettingsWindow window;
    window.comboVideoSource->addItem(QStringLiteral("1. ") + kCamera);
    window.comboVideoSource->addItem(noCamera());
    window.comboVideoSource->setCurrentIndex(0);
    for (int page : {SettingsWindow::GeneralPage, SettingsWindow::VideoPage, SettingsWindow::AudioPage,
                     SettingsWindow::DesktopPage, SettingsWindow::HotkeysPage, SettingsWindow::Live3DPage}) {
        SCOPED_TRACE(page);
        window.switchToPage(page);
        expectWhole(window, "preferences");
    }
}

TEST_P(TextFitIn, AccountAndRecordingWindows) {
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

TEST_P(TextFitIn, DeviceWindows) {
    DeviceConfigWnd config;
    config.SetCaptureDevice(std::make_shared<GalleryCard>());
    expectWhole(config, "device configuration");
    CamPropertiesWindow properties;
    properties.InitMediaTypes({galleryMediaType("BGRA32", "640x480p 30.00fps"),
                               galleryMediaType("UYVY", "1920x1080p 30.00fps")},
                              nullptr);
    expectWhole(properties, "camera properties");
}

TEST_P(TextFitIn, AdjustmentWindows) {
    RecordingRoot root;
    AudioMixerWindow mixer(&root);
    expectWhole(mixer, "mixer");
    CroppingWinBox cropping;
    expectWhole(cropping, "cropping");
    NoColourObserver observer;
    ColorCorrectionWindow colour(&observer, true, 1.0, 1.0, 1.0, 0.0);
    expectWhole(colour, "colour correction");
}

// The control bar as it stands live, with each of its status lines shown in turn.
TEST_P(TextFitIn, ControlBarWithEveryStatusLine) {
    ControlBarBench bench;
    bench.start();
    BroadcastWindow& bar = *bench.bar.broadcastWindow();
    for (int status : {0, 1, 2, 3}) {
        for (int line = 0; line < 3; ++line) {
            SCOPED_TRACE(testing::Message() << "status " << status << " line " << line);
            BroadcastStatusMessageCmd message;
            message.status = status;
            message.textIndex = line;
            bench.root.execCommand(&message);
            expectWhole(bar, "control bar");
        }
    }
}

TEST_P(TextFitIn, MessagesWaitingAndStatistics) {
    for (MessageShot& shot : buildMessageWindows())
        expectWhole(*shot.window, qPrintable(shot.name));
    WaitingWindow waiting;
    expectWhole(waiting, "waiting");
    DebugStatsWindow stats(510, 106);
    expectWhole(stats, "debug statistics", Words::Any);
}

} // namespace
