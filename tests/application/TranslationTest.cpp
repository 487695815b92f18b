#include "application/GlobalCommander.h"
#include "application/Translation.h"
#include "settings/GlobalSettings.h"
#include "settings/LanguageEntry.h"
#include "settings/QuorvinSettings.h"
#include "settings/TranslateConst.h"

#include "support/app/RootTestBench.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

namespace {

// Loads `file` as the chosen language "xx" through the start-up path; takes it away at the end.
struct ChosenLanguage {
    ChosenLanguage(RootTestBench& bench, const QString& file) {
        const QString folder = QString::fromStdString(bench.folder());
        QFile::copy(file, folder + QStringLiteral("ostrivane_xx.qm"));
        settings::GlobalSettings& global = *GetSettings()->GetGlobal();
        global.SetItemContent("language_id", "xx");
        global.SetItemContent("language_selection", "true");
        installTranslation(*QCoreApplication::instance(), folder, chooseLanguage(global));
    }
    ~ChosenLanguage() {
        (void)GlobalCommander::g_translator.load(QString()); // drops what was loaded
        QCoreApplication::removeTranslator(&GlobalCommander::g_translator);
    }
};

} // namespace

// The chosen language's file reaches the window texts and the level names alike.
TEST(Translation, TheChosenLanguageTranslatesWindowTextsAndLevelNames) {
    RootTestBench bench;
    EXPECT_EQ(settings::TranslateConst::translation("HD Quality"), "HD Quality");
    ChosenLanguage chosen(bench, QStringLiteral(OSTRIVANE_TEST_TRANSLATION));
    EXPECT_EQ(GlobalCommander::tr("Initialization"), "xx-Initialization");
    EXPECT_EQ(settings::TranslateConst::translation("HD Quality"), "xx-HD");
    EXPECT_EQ(settings::TranslateConst::translation("Custom Quality"), "Custom Quality") << "not in the file";
}

// Every language the preferences offer, English apart, ships a file that translates.
TEST(Translation, EveryOfferedLanguageShipsItsTranslation) {
    RootTestBench bench;
    for (int i = 0; i < settings::g_language_list_size; ++i) {
        const QString id = settings::g_language_list[i].id;
        if (id == QLatin1String("eng"))
            continue;
        SCOPED_TRACE(id.toStdString());
        const QString shipped = QStringLiteral(OSTRIVANE_SOURCE_DIR "/resources/ostrivane_") + id + ".qm";
        ASSERT_TRUE(QFile::exists(shipped));
        ChosenLanguage chosen(bench, shipped);
        EXPECT_NE(GlobalCommander::tr("Initialization"), "Initialization");
        EXPECT_NE(settings::TranslateConst::translation("HD Quality"), "HD Quality");
    }
}
