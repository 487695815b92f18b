/*
 * Checks how driver modules are loaded from a folder and what the DeckLink factory functions
 * return afterwards. Folders with a missing or unsuitable module must leave the factories
 * returning null and log a single line with the reason. A proper module, copied next to a scenario
 * file, must offer the card which that file describes.
 */
#include "platform/cards/CardDriverLoader.h"
#include "Control/LogCapture.h"
#include "platform/cards/CardDriver.h"
#include "platform/cards/DeckLinkApi.h"
#include "platform/cards/SimulatedCardDriver.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

bool anyContains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(CardDriverLoader, RefusedModulesGiveTheNullDriverAndOneLine) {
    struct Case {
        const char* name;
        std::string folder;
        std::string line;
    };
    QTemporaryDir empty;
    const Case cases[] = {
        {"no module", empty.path().toStdString(), "no driver at"},
        {"no entry points", std::string(CARDS_TEST_MODULES_DIR) + "/plugins-NoEntry",
         "lacks its entry points"},
        {"other version", std::string(CARDS_TEST_MODULES_DIR) + "/plugins-WrongVersion",
         "has interface version " + std::to_string(CardDriver::kInterfaceVersion + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case and before the load, so the count below covers this case's
        // messages alone.
        LogCapture log;
        EXPECT_FALSE(CardDriverLoader::loadAndInstall(c.folder));
        EXPECT_EQ(CreateDeckLinkIteratorInstance(), nullptr);
        EXPECT_EQ(CreateBMDStreamingDiscoveryInstance(), nullptr);
        const std::vector<std::string> lines = log.messages();
        // The count shows that the refusal is logged once, and the check after it that the line
        // gives the right reason. Either one alone would miss a repeated or a wrong message.
        EXPECT_EQ(
            std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("Card driver:") != std::string::npos; }),
            1);
        EXPECT_TRUE(anyContains(lines, c.line));
    }
}

TEST(CardDriverLoader, LoadsTheSimulatedModuleWithTheScenarioBesideIt) {
    QTemporaryDir plugins;
    // Copied into a temporary folder so that the scenario can lie beside the module without
    // writing into the build's own plugin folder.
    ASSERT_TRUE(QFile::copy(QString(CARDS_PLUGINS_DIR) + "/" + CardDriverLoader::kModuleName,
                            plugins.filePath(CardDriverLoader::kModuleName)));
    QFile scenario(plugins.filePath(SimulatedCardDriver::kScenarioFile));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    scenario.write("version 150994944\ncard Sim Card\n  video SDI\n");
    // Closing writes out what QFile still buffers, so the loader finds the complete text.
    scenario.close();

    ASSERT_TRUE(CardDriverLoader::loadAndInstall(plugins.path().toStdString()));
    IDeckLinkIterator* iterator = CreateDeckLinkIteratorInstance();
    ASSERT_NE(iterator, nullptr);
    IDeckLink* card = nullptr;
    ASSERT_EQ(iterator->Next(&card), S_OK);
    const char* name = nullptr;
    ASSERT_EQ(card->GetModelName(&name), S_OK);
    EXPECT_STREQ(name, "Sim Card");
    card->Release();
    // The scenario names one card, so the second call reports the end with S_FALSE. The first card
    // was released above, before its pointer is passed in again.
    EXPECT_EQ(iterator->Next(&card), S_FALSE);
    iterator->Release();
    // The driver was installed for the whole process, so it is taken out again before other tests
    // run.
    CardDriver::install(nullptr);
}

} // namespace
