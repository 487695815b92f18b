// An ffmpeg-made 1080p UYVY clip at 25 fps, as camera frames, through the stages in the chain's
// order for the level "High + Medium + Mobile"; each profile's YUV12 frames are written raw and read
// back by ffprobe and ffmpeg, against ffmpeg's own fps and area scaling of the same clip.
#include "Commanders/ColorCorrectionCommander.h"
#include "Commanders/ColorspaceConverterCommander.h"
#include "Commanders/ConstantFrameRate.h"
#include "Commanders/MultiQualityCommander.h"
#include "Commanders/RescalerCommander.h"
#include "StageRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>

namespace {

constexpr int kClipWidth = 1920;
constexpr int kClipHeight = 1080;
constexpr int kClipSeconds = 4;
const char* const kSource = "testsrc2=size=1920x1080:rate=25:duration=4";

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Writes every frame that reaches it to the raw file of its quality profile.
class ProfileFiles : public CommandTarget {
public:
    ProfileFiles(CommandTarget* parent, std::string folder)
        : CommandTarget(parent, "ProfileFiles"), m_folder(folder) {}

    void ReceivePacket(Packet* packet, int) override {
        std::unique_ptr<Packet> owner(packet);
        if (packet->kind != Packet::VideoFrameKind)
            return;
        auto* frame = static_cast<VideoFrame*>(packet);
        Output& out = outputs[frame->profileId];
        if (!out.file) {
            out.width = frame->width;
            out.height = frame->height;
            out.path = m_folder + "/profile" + std::to_string(frame->profileId) + ".yuv";
            out.file = std::make_unique<std::ofstream>(out.path, std::ios::binary);
        }
        EXPECT_EQ(frame->format, VideoFrame::YUV12);
        EXPECT_EQ(frame->width, out.width);
        EXPECT_EQ(frame->height, out.height);
        const size_t bytes =
            size_t(frame->width) * frame->height + 2 * (size_t(frame->width / 2) * (frame->height / 2));
        ASSERT_GE(frame->length, bytes);
        out.file->write(frame->data, std::streamsize(bytes));
        ++out.frames;
    }
    void ReceiveCommandPacket(Packet* packet, int) override { delete packet; }
    void close() {
        for (auto& [id, out] : outputs)
            out.file.reset();
    }

    struct Output {
        int width = 0;
        int height = 0;
        int frames = 0;
        std::string path;
        std::unique_ptr<std::ofstream> file;
    };
    std::map<int, Output> outputs;

private:
    std::string m_folder;
};

TEST(StageChainClip, ThreeProfilesAtThirtyFramesAPerSecondMatchFfmpegsOwnScaling) {
    ASSERT_NE(run("ffmpeg -version").find("ffmpeg version"), std::string::npos)
        << "ffmpeg is missing: install the Debian package ffmpeg";
    QTemporaryDir folder;
    const std::string dir = folder.path().toStdString();

    StageRoot root;
    root.all().SetCurrentSettingsLevel(settings::LEVEL_HIGH_MEDIUM_MOBILE);
    root.setGlobal("parallel_stream", "false");
    EncoderOfferDouble encoders(&root);
    ColorspaceConverterCommander converter(&root);
    RescalerCommander rescaler(&root);
    ColorCorrectionCommander correction(&root);
    ConstantFrameRate constantRate(&root);
    MultiQualityCommander copies(&root);
    ProfileFiles files(&root, dir);
    for (CommandTarget* stage : std::initializer_list<CommandTarget*>{&encoders, &converter, &correction,
                                                                      &rescaler, &constantRate, &copies})
        root.addCommandTarget(stage);
    converter.ConnectTo(rescaler, 1, 0);
    rescaler.ConnectTo(correction, 0, 0);
    correction.ConnectTo(constantRate, 0, 0);
    constantRate.ConnectTo(copies, 0, 0);
    copies.ConnectTo(converter, 0, 0);
    converter.ConnectTo(files, 0, 0);
    rescaler.initialize();
    ColorCorrectionSettingsCmd identity;
    identity.lumaFactor = 1;
    identity.chromaFactor = 1;
    identity.chromaAngle = 0;
    root.execCommand(&identity);

    sendCode(converter, CommandPacket::Start, 1);
    FILE* clip = popen(
        ("ffmpeg -v error -f lavfi -i " + std::string(kSource) + " -pix_fmt uyvy422 -f rawvideo -").c_str(),
        "r");
    ASSERT_NE(clip, nullptr);
    const size_t frameBytes = size_t(kClipWidth) * kClipHeight * 2;
    int read = 0;
    for (;; ++read) {
        auto* frame = makeFrame(VideoFrame::UYVY, kClipWidth, kClipHeight, read * 40.0);
        frame->sourceKind = VideoFrame::DeviceSource;
        if (fread(frame->data, 1, frameBytes, clip) != frameBytes) {
            delete frame;
            break;
        }
        converter.ReceivePacket(frame, 1);
    }
    pclose(clip);
    ASSERT_EQ(read, 25 * kClipSeconds);
    sendCode(converter, CommandPacket::Stop, 1);
    files.close();

    // The copies are scaled a second time, from 720p, by the primitives' filter kernels. Their
    // sampling grid starts at the region's left edge and keeps every tap inside it, so the output
    // grid is squeezed by up to a few source pixels against a centred one; on this sharp pattern
    // that costs most of the gap to ffmpeg's area average (measured: 33.5, 29.3 and 28.4 dB). The
    // bounds keep a margin under those figures so that a real loss still fails.
    struct Expected {
        int width, height;
        double psnr;
    };
    const std::map<int, Expected> sizes = {{settings::LEVEL_HIGH, {1280, 720, 30.0}},
                                           {settings::LEVEL_MEDIUM, {856, 480, 28.5}},
                                           {settings::LEVEL_MOBILE, {424, 240, 27.5}}};
    ASSERT_EQ(files.outputs.size(), sizes.size());
    for (const auto& [profile, size] : sizes) {
        SCOPED_TRACE("profile " + std::to_string(profile));
        const auto& out = files.outputs.at(profile);
        EXPECT_EQ(out.width, size.width);
        EXPECT_EQ(out.height, size.height);
        const std::string geometry = std::to_string(out.width) + "x" + std::to_string(out.height);
        const std::string raw =
            "-f rawvideo -pix_fmt yuv420p -video_size " + geometry + " -framerate 30 -i " + out.path;
        const std::string counted =
            run("ffprobe -v error -f rawvideo -pixel_format yuv420p -video_size " + geometry +
                " -framerate 30 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " + out.path);
        EXPECT_EQ(std::atoi(counted.c_str()), 30 * kClipSeconds) << counted;

        const std::string psnr = run(
            "ffmpeg -hide_banner -nostats " + raw + " -f lavfi -i " + kSource +
            ",format=uyvy422,fps=30,scale=" + std::to_string(out.width) + ":" + std::to_string(out.height) +
            ":flags=area,format=yuv420p -filter_complex \"[0:v][1:v]psnr\" -f null -");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(
            psnr, match, std::regex("PSNR y:[0-9.inf]+ u:[0-9.inf]+ v:[0-9.inf]+ average:([0-9.]+)")))
            << psnr;
        EXPECT_GT(std::stod(match[1]), size.psnr) << match[0];
        std::printf("profile %d %s: %d frames, %s\n", profile, geometry.c_str(), out.frames,
                    match[0].str().c_str());
    }
}

} // namespace
