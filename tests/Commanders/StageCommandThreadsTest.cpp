/*
 * Sixty 256x144 UYVY frames pass through one chain of stages on the test's thread while a second
 * thread sends colour, size, memory alert and stop commands down the same command tree. The
 * converter stands in the chain twice: it takes the source frame on pin 1 and, after the copies,
 * their result again before the recorder. Commands reach the stages because they are children of
 * root; the recorder is not one and notes only what the chain delivers.
 */
#include "Commanders/ColorCorrectionCommander.h"
#include "Commanders/ColorspaceConverterCommander.h"
#include "Commanders/ConstantFrameRate.h"
#include "Commanders/MultiQualityCommander.h"
#include "Commanders/RescalerCommander.h"
#include "StageRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The window's and the alert's commands come from another thread while the chain's thread works
// the frames through the colour-space conversion, crop and scale, colour correction, the constant
// frame rate, the profile copies and the conversion to YUV12.
TEST(StageCommandThreads, CommandsFromAnotherThreadWhileFramesFlow) {
    StageRoot root;
    root.all().SetCurrentSettingsLevel(settings::LEVEL_HIGH_MEDIUM_MOBILE);
    EncoderOfferDouble encoder(&root);
    ColorspaceConverterCommander converter(&root);
    RescalerCommander rescaler(&root);
    ColorCorrectionCommander correction(&root);
    ConstantFrameRate rate(&root);
    MultiQualityCommander copies(&root);
    StageRecorder recorder(&root);
    for (CommandTarget* child :
         std::initializer_list<CommandTarget*>{&encoder, &converter, &correction, &rescaler, &rate, &copies})
        root.addCommandTarget(child);
    converter.ConnectTo(rescaler, 1, 0);
    rescaler.ConnectTo(correction, 0, 0);
    correction.ConnectTo(rate, 0, 0);
    rate.ConnectTo(copies, 0, 0);
    copies.ConnectTo(converter, 0, 0);
    converter.ConnectTo(recorder, 0, 0);
    rescaler.initialize();
    sendCode(converter, CommandPacket::Start, 1);

    std::atomic<bool> done{false};
    std::thread commands([&] {
        // The i <= 20 half keeps the loop going until the alert and the stop are sent, even when
        // the frames are through before the 21st pass.
        for (int i = 0; i <= 20 || !done.load(); ++i) {
            ColorCorrectionSettingsCmd settings;
            settings.lumaFactor = 1.0 + (i % 5) * 0.1;
            root.execCommand(&settings);
            ApplyVideoSettingsCmd apply;
            apply.width = i % 2 ? 128 : 64;
            apply.height = i % 2 ? 72 : 36;
            root.execCommand(&apply);
            if (i == 20) {
                MemoryShortageAlertCmd alert;
                root.execCommand(&alert);
                StopBroadcastCmd stop;
                root.execCommand(&stop);
            }
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 60; ++i) {
        VideoFrame* frame = makeFrame(VideoFrame::UYVY, 256, 144, i * 40.0);
        frame->sourceKind = VideoFrame::DeviceSource;
        converter.ReceivePacket(frame, 1);
    }
    done.store(true);
    // Joining first leaves no command running beside the Stop packet, and the thread must end
    // before the stages it reaches are destroyed.
    commands.join();
    sendCode(converter, CommandPacket::Stop, 1);
    EXPECT_TRUE(rate.isDisabled());
    EXPECT_EQ(recorder.events.back(), "cmd3");
    for (const auto& frame : recorder.frames)
        EXPECT_EQ(frame->format, VideoFrame::YUV12);
}

} // namespace
