// The capture layer as the real root builds it: its back ends in the root's own order, the
// hot-plug watcher it starts and the notices it posts, on a private PulseAudio server.

#include "Control/CommandCatalogue.h"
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
