// Our YUV to RGB conversions against ffmpeg's own on test pictures that ffmpeg makes: the same
// studio-range matrices (BT.601 for UYVY, YUY2 and 4:2:0, BT.709 for V210), chroma shared by the
// pixels of a pair (nearest sampling in ffmpeg's scaler), 32-bit B, G, R, X output.
#include "ImageProcessing/ColordepthConvert.h"

#include "TestPictures.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

// The width is also a multiple of 8, so the SSE2 members, which leave an incomplete unit at the
// end of a row unwritten, fill every pixel here. At a width such as 388 their last four planar
// pixels would stay zero and be counted as differences.
constexpr int kWidth = 384; // a whole number of 48-pixel V210 blocks: rows of 1024 bytes
// An even height gives each 4:2:0 chroma row its two luma rows: 216 luma rows, 108 chroma rows.
constexpr int kHeight = 216;

// Each test gets its own temporary folder from SetUp. make leaves both ffmpeg results there, read
// loads them, and TearDown deletes the folder.
class FfmpegPictures : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, but TearDown still runs and then
    // finds dir_ empty.
    void SetUp() override {
        ASSERT_EQ(std::system("command -v ffmpeg >/dev/null 2>&1"), 0)
            << "ffmpeg is missing: install the Debian package ffmpeg (scripts/setup lists it)";
        char pattern[] = "/tmp/ostrivane-imaging-XXXXXX";
        // mkdtemp writes the final name over the X letters, so pattern has to be a writable array.
        // dir_ is set only once the folder exists.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // Without this check a SetUp that failed early would hand an empty path to remove_all.
        if (!dir_.empty()) {
            std::filesystem::remove_all(dir_);
        }
    }

    // Runs ffmpeg quietly with the given arguments; the folder is ours and the names fixed.
    void ffmpeg(const std::string& args) {
        const std::string command = "ffmpeg -nostdin -v error -y " + args;
        // ASSERT leaves only this helper, so make goes on after a failed command. The size checks
        // in the tests then end the case, because read returns no bytes for a file that does not
        // exist.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    std::vector<uint8_t> read(const std::string& name) {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // Makes the test picture in the given format and ffmpeg's BGRA conversion of it.
    void make(const std::string& pixFmt, const std::string& encode, const std::string& decode,
              const std::string& matrix, std::vector<uint8_t>& picture, std::vector<uint8_t>& reference) {
        // The raw picture file has no header, so the second command must be told the same size
        // that the first one used.
        const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
        ffmpeg("-f lavfi -i testsrc2=size=" + size +
               ":rate=1 -frames:v 1 -vf scale=out_color_matrix=" + matrix + ":out_range=tv -pix_fmt " +
               pixFmt + " " + encode + " -f rawvideo " + dir_ + "/picture");
        // The reference starts from the stored picture, not from the generator, so both converters
        // see the same input bytes. Neighbor sampling repeats a chroma sample for its pixels
        // instead of blending it with the next one, as our members do.
        ffmpeg(decode + " -s " + size + " -i " + dir_ + "/picture -vf scale=in_color_matrix=" + matrix +
               ":in_range=tv:out_range=pc:flags=neighbor+accurate_rnd -pix_fmt bgra -f rawvideo " + dir_ +
               "/reference");
        picture = read("picture");
        reference = read("reference");
    }

    std::string dir_;
};

struct Agreement {
    int maxDifference = 0;
    double meanDifference = 0;
    double shareWithin2 = 0;
};

// Compares B, G and R and skips the fourth byte, which the members treat differently. For a full
// picture count is 3 * 384 * 216 = 248832; expectAgreement checks the reference size first, which
// keeps the divisions below away from a zero count.
Agreement compare(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& reference) {
    Agreement a;
    long within = 0, sum = 0, count = 0;
    for (size_t p = 0; p + 3 < ours.size() && p + 3 < reference.size(); p += 4) {
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(ours[p + c] - reference[p + c]);
            a.maxDifference = std::max(a.maxDifference, d);
            sum += d;
            within += d <= 2;
            ++count;
        }
    }
    a.meanDifference = static_cast<double>(sum) / count;
    a.shareWithin2 = static_cast<double>(within) / count;
    return a;
}

// One bound for the worst single byte and one for the share of bytes at most 2 off. A share of
// 0.99 lets 2488 of the 248832 bytes differ by more than 2.
struct Limits {
    int maxDifference;
    double minShareWithin2;
};

void expectAgreement(const char* name, const std::vector<uint8_t>& ours,
                     const std::vector<uint8_t>& reference, const Limits& limits) {
    ASSERT_EQ(reference.size(), static_cast<size_t>(4 * kWidth * kHeight)) << name;
    const Agreement a = compare(ours, reference);
    // The figures are printed for passing cases too, so a slow drift towards a limit can be seen.
    std::printf("%-14s max %d, mean %.3f, within 2: %.2f%%\n", name, a.maxDifference, a.meanDifference,
                100 * a.shareWithin2);
    EXPECT_LE(a.maxDifference, limits.maxDifference) << name;
    EXPECT_GE(a.shareWithin2, limits.minShareWithin2) << name;
}

using PackedFn = void (*)(const uint8_t*, int, int, int, uint8_t*, int);

TEST_F(FfmpegPictures, PackedAndV210AgreeWithFfmpeg) {
    // encode is placed among the output options of the first ffmpeg command, decode in front of
    // the input of the second. srcStride must equal the row length ffmpeg writes, since the file
    // has no other padding.
    struct Case {
        const char* name;
        const char* pixFmt;
        const char* encode;
        const char* decode;
        const char* matrix;
        int srcStride;
        PackedFn fn;
        Limits limits;
    } cases[] = {
        {"uyvy plain",
         "uyvy422",
         "",
         "-f rawvideo -pix_fmt uyvy422",
         "bt601",
         2 * kWidth,
         ColordepthConvert_uyvy_32,
         {3, 0.99}},
        {"uyvy sse2",
         "uyvy422",
         "",
         "-f rawvideo -pix_fmt uyvy422",
         "bt601",
         2 * kWidth,
         ColordepthConvert_uyvy_32_sse2,
         {4, 0.85}},
        {"yuyv plain",
         "yuyv422",
         "",
         "-f rawvideo -pix_fmt yuyv422",
         "bt601",
         2 * kWidth,
         ColordepthConvert_yuvs_32,
         {3, 0.99}},
        {"yuyv sse2",
         "yuyv422",
         "",
         "-f rawvideo -pix_fmt yuyv422",
         "bt601",
         2 * kWidth,
         ColordepthConvert_yuvs_32_sse2,
         {4, 0.85}},
        {"v210 plain",
         "yuv422p10le",
         "-c:v v210",
         "-f v210",
         "bt709",
         kWidth / 6 * 16,
         ColordepthConvert_v210_32,
         {4, 0.99}},
        {"v210 sse2",
         "yuv422p10le",
         "-c:v v210",
         "-f v210",
         "bt709",
         kWidth / 6 * 16,
         ColordepthConvert_v210_32_sse2,
         {4, 0.85}},
    };
    std::vector<uint8_t> picture, reference;
    // Only the pixel format is remembered, so cases with the same pixFmt must also agree in
    // encode, decode and matrix, and should stand next to each other to share the picture.
    std::string made;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (made != c.pixFmt) { // the plain and SSE2 members share one picture
            make(c.pixFmt, c.encode, c.decode, c.matrix, picture, reference);
            made = c.pixFmt;
        }
        // This is 768 * 216 = 165888 bytes for the 4:2:2 formats and 1024 * 216 = 221184 for V210.
        // A different size would mean that the stride given to the member is wrong.
        ASSERT_EQ(picture.size(), static_cast<size_t>(c.srcStride) * kHeight);
        // The buffer starts at zero, so pixels that a member fails to write show up as large
        // differences.
        std::vector<uint8_t> ours(4 * kWidth * kHeight);
        c.fn(picture.data(), kWidth, kHeight, c.srcStride, ours.data(), 4 * kWidth);
        expectAgreement(c.name, ours, reference, c.limits);
    }
}

TEST_F(FfmpegPictures, PlanarAgreesWithFfmpeg) {
    std::vector<uint8_t> picture, reference;
    make("yuv420p", "", "-f rawvideo -pix_fmt yuv420p", "bt601", picture, reference);
    ASSERT_EQ(picture.size(), static_cast<size_t>(kWidth) * kHeight * 3 / 2);
    const uint8_t* y = picture.data();
    // The planes follow each other without gaps: Y has 82944 bytes, U starts at 82944 and V at
    // 82944 + 20736 = 103680.
    const uint8_t* u = y + kWidth * kHeight;
    const uint8_t* v = u + kWidth * kHeight / 4;
    using PlanarFn =
        void (*)(const uint8_t*, const uint8_t*, const uint8_t*, int, int, int, uint8_t*, int, int, int);
    const struct {
        const char* name;
        PlanarFn fn;
        Limits limits;
    } cases[] = {{"yuv420p plain", ColordepthConvert_yuv12_rgb32, {3, 0.99}},
                 {"yuv420p sse2", ColordepthConvert_yuv12_rgb32_sse2, {4, 0.85}}};
    for (const auto& c : cases) {
        std::vector<uint8_t> ours(4 * kWidth * kHeight);
        c.fn(y, u, v, kWidth, kWidth / 2, kWidth / 2, ours.data(), kWidth, kHeight, 4 * kWidth);
        expectAgreement(c.name, ours, reference, c.limits);
    }
}

} // namespace
