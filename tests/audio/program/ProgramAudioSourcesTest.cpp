// The stored audio sources through restarts of the real program: a private PulseAudio server lists
// three inputs, the settings folder (OSTRIVANE_RESOURCES) holds them as the mixer window leaves them,
// and each run reads, numbers and saves them again.

#include "audio/StoredAudioSourceList.h"
#include "settings/QuorvinSettings.h"
#include "support/peers/PulseAudioServer.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// One run of the program to its end (the test hook quits it after 2 s).
bool runProgram(const QString& resources) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OSTRIVANE_RESOURCES"), resources);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox --disable-gpu"));
    env.insert(QStringLiteral("OSTRIVANE_TEST_QUIT_AFTER_MS"), QStringLiteral("2000"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(OSTRIVANE_PROGRAM));
    return program.waitForFinished(60000) && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
}

std::string storedText(const QString& resources) {
    settings::QuorvinSettings stored(resources.toStdString());
    stored.Load();
    return stored.GetGlobal()->GetItemContent("audio_devices");
}

void store(const QString& resources, const std::string& text) {
    settings::QuorvinSettings stored(resources.toStdString());
    stored.Load();
    stored.GetGlobal()->SetItemContent("audio_devices", text);
    stored.Save();
}

// The program log, every run's lines one after another.
QByteArray logText(const QString& resources) {
    QFile log(resources + QStringLiteral("/qt.log"));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// "name|description" of each source the server lists that is not a monitor.
std::vector<std::string> inputKeys(const PulseAudioServer& server) {
    const std::string listed = server.pactl({"list", "sources"}).output;
    std::vector<std::string> keys;
    const std::regex entry("Name: (\\S+)\\s+Description: ([^\\n]+)");
    for (auto it = std::sregex_iterator(listed.begin(), listed.end(), entry); it != std::sregex_iterator(); ++it) {
        if ((*it)[1].str().find(".monitor") == std::string::npos)
            keys.push_back((*it)[1].str() + "|" + (*it)[2].str());
    }
    return keys;
}

class ProgramAudioSources : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.error();
        for (const char* extra : {"source_name=micb frequency=550", "source_name=micc frequency=660"}) {
            const std::string words = extra;
            const auto space = words.find(' ');
            ASSERT_EQ(server.pactl({"load-module", "module-sine-source", words.substr(0, space), words.substr(space + 1)})
                          .exitCode,
                      0);
        }
        keys = inputKeys(server);
        ASSERT_EQ(keys.size(), 3u);
        ASSERT_TRUE(home.isValid());
        resources = home.path() + QStringLiteral("/resources");
        // The first run writes the shipped settings into the folder.
        ASSERT_TRUE(runProgram(resources));
    }

    PulseAudioServer server;
    std::vector<std::string> keys;
    QTemporaryDir home;
    QString resources;
};

TEST_F(ProgramAudioSources, ThreeSourcesComeBackWithTheirValuesAsSources0To2) {
    // As a mixer window left them: its own numbering, each with other values.
    const std::vector<StoredAudioSource> saved = {
        {false, true, 7, 0.5, keys[0]}, {true, false, 3, 1.5, keys[1]}, {true, true, 12, 2.0, keys[2]}};
    store(resources, StoredAudioSourceList::toSetting(saved));
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const qsizetype before = logText(resources).size();
        ASSERT_TRUE(runProgram(resources));
        // The run made them sources 0, 1 and 2, in the stored order.
        const QByteArray log = logText(resources).mid(before);
        qsizetype at = 0;
        for (int k = 0; k < 3; ++k) {
            const QByteArray created = "AudioRecorderMix: Create device AudioRecorderQuickTime (source_id = " +
                                       QByteArray::number(k) + ")(id = " + QByteArray::fromStdString(keys[size_t(k)]) + ")";
            at = log.indexOf(created, at);
            EXPECT_GE(at, 0) << created.constData();
        }
        // And the folder holds them with their values for the next run.
        const auto back = StoredAudioSourceList::fromSetting(storedText(resources));
        ASSERT_TRUE(back.error.empty()) << back.error;
        ASSERT_EQ(back.sources.size(), 3u) << back.shown;
        for (size_t k = 0; k < 3; ++k) {
            const StoredAudioSource& source = back.sources[k];
            EXPECT_EQ(source.key, saved[k].key);
            EXPECT_EQ(source.volume, saved[k].volume);
            EXPECT_EQ(source.mute, saved[k].mute);
            EXPECT_EQ(source.mono, saved[k].mono);
        }
    }
}

TEST_F(ProgramAudioSources, AMalformedListIsLoggedAndGivesNoSource) {
    store(resources, "hello world");
    ASSERT_TRUE(runProgram(resources));
    const QByteArray text = logText(resources);
    EXPECT_TRUE(text.contains("AudioGrabberCommander::loadAudioDevices error minimum size (0)"));
    EXPECT_FALSE(text.contains("(id = " + QByteArray::fromStdString(keys[1])));
}

} // namespace
