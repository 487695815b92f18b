#include "Commanders/ColorCorrectionCommander.h"
#include "Commanders/ConstantFrameRate.h"
#include "Commanders/MultiQualityCommander.h"
#include "StageRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The window's and the alert's commands come from another thread while the chain's thread works
// the frames through colour correction, the constant frame rate and the profile copies.
TEST(StageCommandThreads, CommandsFromAnotherThreadWhileFramesFlow) {
    StageRoot root;
    root.all().SetCurrentSettingsLevel(settings::LEVEL_HIGH_MEDIUM_MOBILE);
    EncoderOfferDouble encoder(&root);
    ColorCorrectionCommander correction(&root);
    ConstantFrameRate rate(&root);
    MultiQualityCommander copies(&root);
    StageRecorder recorder(&root);
    for (CommandTarget* child :
         {static_cast<CommandTarget*>(&encoder), static_cast<CommandTarget*>(&correction),
          static_cast<CommandTarget*>(&rate), static_cast<CommandTarget*>(&copies)})
        root.addCommandTarget(child);
    correction.ConnectTo(rate, 0, 0);
    rate.ConnectTo(copies, 0, 0);
    copies.ConnectTo(recorder, 0, 0);
    sendCode(correction, CommandPacket::Start);

    std::atomic<bool> done{false};
    std::thread commands([&] {
        for (int i = 0; i <= 20 || !done.load(); ++i) {
            ColorCorrectionSettingsCmd settings;
            settings.lumaFactor = 1.0 + (i % 5) * 0.1;
            root.execCommand(&settings);
            if (i == 20) {
                MemoryShortageAlertCmd alert;
                root.execCommand(&alert);
                StopBroadcastCmd stop;
                root.execCommand(&stop);
            }
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 60; ++i)
        correction.ReceivePacket(makeFrame(VideoFrame::RGB32, 128, 72, i * 40.0), 0);
    done.store(true);
    commands.join();
    sendCode(correction, CommandPacket::Stop);
    EXPECT_TRUE(rate.isDisabled());
    EXPECT_EQ(recorder.events.back(), "cmd3");
}

} // namespace
