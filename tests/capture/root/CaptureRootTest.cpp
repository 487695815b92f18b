// The capture layer's audio side on a private PulseAudio server: as the real root builds it (its
// back ends in the root's own order, the hot-plug watcher it starts and the notices it posts), and
// the PulseAudio inputs as the back end opens and names them.

#include "Control/CommandCatalogue.h"
#include "capture/AudioCaptureBackends.h"
#include "capture/AudioFormatText.h"
#include "capture/AudioOutputFilter.h"
#include "capture/DeviceHandle.h"
#include "platform/audiodevices/PulseConnection.h"
#include "support/app/RecordingMainWindow.h"
#include "support/app/RootTestBench.h"
#include "support/peers/PulseAudioServer.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

TEST(CaptureRoot, TheFirstMicrophoneUnpluggedAfterTheStartIsNoticed) {
    PulseAudioServer server;
    ASSERT_TRUE(server.start()) << server.error();
    const auto loaded = server.pactl({"load-module", "module-sine-source", "source_name=usbmic"});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.output;
    PulseConnection::instance().setTimeout(2000ms);

    RootTestBench bench;
    ASSERT_TRUE(PulseConnection::instance().listSources()); // connected and subscribed
    bench.processEvents();
    const int before = bench.window().count(AudioDevicesChangedCmd::kTypeId);
    ASSERT_EQ(server.pactl({"unload-module", loaded.output.substr(0, loaded.output.find('\n'))}).exitCode, 0);
    EXPECT_TRUE(bench.waitUntil([&] { return bench.window().count(AudioDevicesChangedCmd::kTypeId) > before; }, 10000))
        << "no notice of the unplugged input";
}

TEST(CaptureAudioInputs, TheSpeakersAudioInstallsTheOutputFilterAndInputsAreFoundByTheirDescription) {
    PulseAudioServer server;
    ASSERT_TRUE(server.start()) << server.error();
    PulseConnection::instance().setTimeout(2000ms);
    AudioCaptureBackends backends;
    const auto sources = PulseConnection::instance().listSources();
    ASSERT_TRUE(sources && !sources->empty());
    const PulseSourceInfo& last = sources->back();
    EXPECT_EQ(GetAudioChannelUidByDeviceNameQTKit(last.description), last.name);
    EXPECT_EQ(GetAudioChannelUidByDeviceNameQTKit("No Such Input"), "");

    UninstallAudioOutputFilter();
    void* speakers = OpenAudioDevice(DeviceNameInfo("@DEFAULT_MONITOR@", "OstrivaneAudioredirector", ""), nullptr,
                                     0, 0, 0, 0, 0, nullptr, nullptr, nullptr, kStreamingInterface);
    EXPECT_TRUE(IsDeviceValid(speakers));
    EXPECT_EQ(RememberedStandardOutput(), "null");
    CloseDevice(speakers);
    UninstallAudioOutputFilter();
}

TEST(CaptureAudioInputs, FormatTextsNameTheCodeAndTheSetFlagsInOrder) {
    EXPECT_EQ(AudioQtFormatToStr(kAudioFormatLinearPcm), "lpcm");
    EXPECT_EQ(AudioQtFormatToStr(0x6c700070), "lp"); // a zero byte ends the text
    EXPECT_EQ(AudioQtFlagsToStr(1u | 8u | 0x80000000u), "Float Pack AllClear ");
    EXPECT_EQ(AudioQtFlagsToStr(0x7f), "Float Be Int Pack AlignHight NonInterl NonMixable ");
    EXPECT_EQ(AudioQtFlagsToStr(0), "");
}
