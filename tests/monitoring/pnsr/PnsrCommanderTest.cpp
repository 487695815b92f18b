// The PSNR probe on small pictures: the measure, the pairing by sequence number, the CSV, the graph
// history and the preview window, with the settings of a recording root.
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/PacketMemoryAllocator.h"
#include "Control/VideoFrame.h"
#include "monitoring/PnsrCommander.h"
#include "monitoring/PnsrPreviewWindow.h"
#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace {

// Qt widgets need a QApplication first, and the preview windows are widgets, so one application
// spans all the tests of the program.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication takes argc by reference and keeps argv, so both must outlive it; statics
        // do, locals of SetUp() would not.
        static int argc = 1;
        static char name[] = "monitoring_pnsr_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    // Destroys the application while main() still runs, rather than during static destruction.
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

// Registration happens during static initialisation, before the tests run. GoogleTest owns the
// environment and deletes it, hence the bare new.
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

constexpr int kWidth = 16;
constexpr int kHeight = 8;
// A full luma plane and two quarter-size chroma planes: 128 + 64 = 192 bytes. The cast comes first
// so the product is computed in size_t.
constexpr size_t kBytes = size_t(kWidth) * kHeight * 3 / 2;

// Answers an empty block for any size, as an allocator that has run out would.
struct RefusingMemory : PacketMemoryAllocator {
    MemoryBlock AllocateMemory(unsigned int) override { return {}; }
};

class ProbeRoot : public RecordingRoot {
public:
    // Null is the normal answer here, and pairs are still compared with it. The flag is read on
    // each call, so a test can flip it in mid-broadcast.
    PacketMemoryAllocator* packetMemory() override { return refuse ? &refusing : nullptr; }
    bool refuse = false;
    RefusingMemory refusing;
};

// Keeps what reaches each pin.
class Sink : public CommandTarget {
public:
    Sink() : CommandTarget(nullptr, "sink") {}
    // The sink is the last owner of a packet, so it copies what it needs and then deletes it. The
    // explicit length keeps zero bytes in the copy.
    void ReceivePacket(Packet* packet, int inputPin) override {
        received.push_back({inputPin, packet->id, std::string(packet->data, packet->length)});
        delete packet;
    }
    struct Got {
        int pin;
        int id;
        std::string bytes;
    };
    // In order of arrival over both pins, so an index tells where a frame came in the whole run.
    std::vector<Got> received;
};

// Builds a frame on the heap; whoever receives it through SendPacket() takes it over. The fill
// goes over luma and chroma alike, and the size follows the 3/2 rule for any format, so `format`
// only changes the label.
VideoFrame* picture(int id, uint8_t fill, int width = kWidth, int height = kHeight,
                    VideoFrame::Format format = VideoFrame::YUV12) {
    auto* frame = new VideoFrame;
    frame->format = format;
    frame->setSize(width, height);
    frame->bytesPerLine = width;
    const size_t size = size_t(width) * height * 3 / 2;
    frame->allocate(unsigned(size), nullptr);
    std::memset(frame->data, fill, size);
    frame->length = uint32_t(size);
    frame->id = id;
    return frame;
}

// A file that does not exist reads as an empty string, so this cannot tell a missing file from an
// empty one.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The newline that ends the last row adds no empty line: "a\nb\n" gives two entries.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Member order matters: the probe is built with the root's address, so the root comes before it
// and is destroyed after it. The folder comes first and goes last, when nothing writes into it any
// more.
struct Rig {
    explicit Rig(bool graph = true, int codec = 206, bool calc = true) {
        // The slash makes the path a plain prefix for file names. The variable belongs to the
        // whole process, so two rigs alive together would share the folder of the later one.
        setenv("OSTRIVANE_RESOURCES", (folder.path() + "/").toUtf8().constData(), 1);
        // All settings are written before initialize() and start(), so the probe finds them
        // whichever of the two reads them.
        root.setGlobal("psnr_graph", graph ? "true" : "false");
        root.setGlobal("psnr_calc", calc ? "true" : "false");
        auto general = root.settings().GetGeneralLevel();
        general->SetItemContent("rtmp_video_codec", std::to_string(codec));
        general->SetItemContent("widget_width", std::to_string(kWidth));
        general->SetItemContent("widget_height", std::to_string(kHeight));
        root.addCommandTarget(&probe);
        probe.initialize();
        // Pin 0 carries the source pictures and pin 1 the decoded ones. The sink uses the same
        // numbers, so a test can see that a frame leaves at the pin it came in by.
        producer.ConnectTo(probe, 0, 0);
        producer.ConnectTo(probe, 1, 1);
        probe.ConnectTo(sink, 0, 0);
        probe.ConnectTo(sink, 1, 1);
    }
    // The root outlives the probe and would be left with a dangling pointer if the probe stayed
    // registered.
    ~Rig() {
        root.removeCommandTarget(&probe);
        unsetenv("OSTRIVANE_RESOURCES");
    }
    // The command comes before the Start packet; stop() mirrors this, with the Stop packet first,
    // so packets flow only inside the broadcast.
    void start() {
        StartBroadcastCmd command;
        probe.execCommand(&command);
        producer.SendPacket(new CommandPacket(CommandPacket::Start), 0);
    }
    void stop() {
        producer.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
        StopBroadcastCmd command;
        probe.execCommand(&command);
    }
    std::string csv() const { return readText(folder.path().toStdString() + "/Pnsr.csv"); }

    QTemporaryDir folder;
    ProbeRoot root;
    PnsrCommander probe{&root, "PnsrCommander"};
    CommandTarget producer{nullptr, "producer"};
    Sink sink;
};

} // namespace

TEST(PnsrCommander, PsnrOverEverySample) {
    std::vector<uint8_t> source(kBytes), decoded(kBytes);
    for (size_t i = 0; i < kBytes; ++i)
        source[i] = decoded[i] = uint8_t(i * 7);
    // Equal pictures have a mean square error of 0, which the formula would divide by; 9999 stands
    // in for the infinite ratio.
    EXPECT_EQ(PnsrCommander::Psnr(source.data(), decoded.data(), kWidth, kHeight, false), 9999.0);
    // With the last argument true the decoded buffer is overwritten by the difference picture,
    // here 4 x 0 + 127 everywhere. A caller who still needs the decoded picture must pass a copy.
    EXPECT_EQ(PnsrCommander::Psnr(source.data(), decoded.data(), kWidth, kHeight, true), 9999.0);
    EXPECT_TRUE(std::all_of(decoded.begin(), decoded.end(), [](uint8_t v) { return v == 127; }));

    // One step in every byte: the mean square error is 1.
    for (size_t i = 0; i < kBytes; ++i)
        decoded[i] = uint8_t(source[i] ^ 1);
    // Flipping the lowest bit moves a byte by exactly one and never wraps, so the result is 10 x
    // log10(255 x 255 / 1), about 48.131 dB.
    EXPECT_NEAR(PnsrCommander::Psnr(source.data(), decoded.data(), kWidth, kHeight, false),
                20.0 * std::log10(255.0), 1e-9);
    // Chroma counts like luma: ten steps in the chroma planes alone.
    std::fill(source.begin(), source.end(), 100);
    decoded = source;
    // The 128 luma bytes stay equal and the 64 chroma bytes are off by 10: 64 x 100 / 192 = 33.3,
    // about 32.9 dB. A measure of luma alone would give 9999.
    for (size_t i = size_t(kWidth) * kHeight; i < kBytes; ++i)
        decoded[i] = 110;
    EXPECT_NEAR(PnsrCommander::Psnr(source.data(), decoded.data(), kWidth, kHeight, false),
                10.0 * std::log10(255.0 * 255.0 / (100.0 / 3.0)), 1e-9);
    // The difference picture: 4 x (source - decoded) + 127, clamped.
    std::vector<uint8_t> flat(kBytes, 100), other(kBytes, 100);
    // Worked out: 4 x (100 - 101) + 127 = 123; 4 x 100 + 127 = 527, cut to 255; 4 x (100 - 200) +
    // 127 = -273, cut to 0.
    other[0] = 101, other[1] = 0, other[2] = 200;
    PnsrCommander::Psnr(flat.data(), other.data(), kWidth, kHeight, true);
    EXPECT_EQ(other[0], 123);
    EXPECT_EQ(other[1], 255);
    EXPECT_EQ(other[2], 0);
}

TEST(PnsrCommander, PairsBySequenceNumberAndLogsOwnerOnly) {
    Rig rig;
    rig.start();
    ASSERT_TRUE(rig.probe.isActive());
    // Sources only queue up. It is the arrival of a decoded frame that starts a comparison, and
    // older sources without a partner are dropped then.
    for (int id : {5, 6, 7})
        rig.producer.SendPacket(picture(id, 50), 0);
    rig.producer.SendPacket(picture(7, 50), 1); // 5 and 6 have no partner any more
    rig.producer.SendPacket(picture(8, 60), 1); // no source 8 yet: waits
    // Filled with 61 against 60 in decoded frame 8, one step in every byte, which is the 48.131 in
    // the second row.
    rig.producer.SendPacket(picture(8, 61), 0);
    rig.producer.SendPacket(picture(9, 61), 0);
    rig.producer.SendPacket(picture(10, 61), 1); // compares 8 with 8, one pair per decoded frame
    rig.producer.SendPacket(picture(10, 61), 0);
    rig.producer.SendPacket(picture(11, 61), 1); // source 9 has no partner: 10 with 10
    rig.stop();

    const std::vector<std::string> lines = linesOf(rig.csv());
    // The header and three pairs. Decoded frame 11 never gets a source and leaves no row. ASSERT,
    // because the rows are indexed next.
    ASSERT_EQ(lines.size(), 4u) << rig.csv();
    EXPECT_EQ(lines[0], "FrameOR;FrameDEC;Pnsr;CalcTime");
    // The time differs from run to run, so only its form with three decimals is checked.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("7;7;9999\\.000;[0-9]+\\.[0-9]{3}"))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("8;8;48\\.131;[0-9]+\\.[0-9]{3}"))) << lines[2];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("10;10;9999\\.000;[0-9]+\\.[0-9]{3}"))) << lines[3];
    struct stat info {};
    ASSERT_EQ(stat((rig.folder.path().toStdString() + "/Pnsr.csv").c_str(), &info), 0);
    // The mask strips the file type bits; what remains is read and write for the owner and nothing
    // for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Every frame passes on at the pin of its input, unchanged.
    ASSERT_EQ(rig.sink.received.size(), 10u);
    // Sources 5, 6 and 7 took places 0 to 2, so place 3 is the first decoded frame. The ten
    // entries are the ten pictures; the Start and Stop packets add none.
    EXPECT_EQ(rig.sink.received[3].pin, 1);
    EXPECT_EQ(rig.sink.received[3].id, 7);
    EXPECT_EQ(rig.sink.received[3].bytes, std::string(kBytes, char(50)));
}

TEST(PnsrCommander, HistoryFillsInPlaceThenShifts) {
    Rig rig;
    rig.start();
    std::vector<uint8_t> a(kBytes, 10), b(kBytes, 11);
    for (int n = 0; n < PnsrCommander::kPlotWidth; ++n) {
        // A fresh copy for each call, because the measure can write the difference picture over
        // the decoded buffer.
        std::vector<uint8_t> copy = b;
        rig.probe.Calc(a.data(), copy.data(), n, n);
    }
    EXPECT_EQ(rig.probe.historyOffset(), 0);
    // The count is the index of the newest value, not the number of values.
    EXPECT_EQ(rig.probe.historyCount(), 579);
    EXPECT_NEAR(rig.probe.history()[579], 20.0 * std::log10(255.0), 1e-4);
    // Two steps in every byte make the mean square error 4, about 42.11 dB, which sets the new
    // value apart from the old ones.
    std::vector<uint8_t> far(kBytes, 12);
    rig.probe.Calc(a.data(), far.data(), 600, 600);
    // Frame 600 takes the last place, 579, so the offset is 600 - 579 = 21. Place 578 still holds
    // a value of the first run.
    EXPECT_EQ(rig.probe.historyOffset(), 21);
    EXPECT_EQ(rig.probe.historyCount(), 579);
    EXPECT_NEAR(rig.probe.history()[579], 20.0 * std::log10(255.0 / 2.0), 1e-4);
    EXPECT_NEAR(rig.probe.history()[578], 20.0 * std::log10(255.0), 1e-4);
    rig.stop();
}

TEST(PnsrCommander, GraphClampsToThePlot) {
    // Rows count downwards: 0 dB is at the bottom, row 440, and 50 dB at the top, row 21, with 25
    // dB halfway. Values beyond either end stay on the edge, so the 9999 of equal pictures is
    // drawn on the top row.
    EXPECT_EQ(PnsrCommander::GraphRow(0.0), 440);
    EXPECT_EQ(PnsrCommander::GraphRow(-1.5), 440);
    EXPECT_EQ(PnsrCommander::GraphRow(25.0), 230);
    EXPECT_EQ(PnsrCommander::GraphRow(50.0), 21);
    EXPECT_EQ(PnsrCommander::GraphRow(9999.0), 21);

    Rig rig;
    rig.start();
    std::vector<uint8_t> a(kBytes, 10);
    for (int n = 0; n < 3; ++n) {
        std::vector<uint8_t> same = a; // 9999 dB
        rig.probe.Calc(a.data(), same.data(), n, n);
    }
    const std::vector<uint32_t> graph = rig.probe.graphImage();
    // Row by row, 640 pixels each; the size must hold before the lambda below indexes into it.
    ASSERT_EQ(graph.size(), 640u * 480u);
    // Colours as shown (the window ignores alpha).
    const auto at = [&](int x, int y) { return graph[size_t(y) * 640 + size_t(x)] & 0xFFFFFFu; };
    EXPECT_EQ(at(40, 21), 0xFFFFFFu); // the line from point 0 towards point 1, on the top row
    EXPECT_EQ(at(0, 0), 0xC0C0C0u);   // the grey frame
    EXPECT_EQ(at(639, 479), 0xC0C0C0u);
    // Column 105 is 65 frames into the plot, off the vertical grid lines and far from the three
    // points at columns 40 to 42, so only the horizontal lines can colour it.
    EXPECT_EQ(at(105, PnsrCommander::GraphRow(45.0)), 0x909090u); // grid every five dB
    EXPECT_EQ(at(105, PnsrCommander::GraphRow(44.0)), 0x009000u);
    // Row 300 lies between two dB lines. 80 is a multiple of 40, 90 only of 10, and 95 of neither,
    // so the last one shows the black ground.
    EXPECT_EQ(at(40 + 80, 300), 0x909090u); // every 40th frame
    EXPECT_EQ(at(40 + 90, 300), 0x009000u); // every 10th
    EXPECT_EQ(at(40 + 95, 300), 0u);
    ASSERT_NE(rig.probe.previewWindow(), nullptr);
    const QImage shown = rig.probe.previewWindow()->picture();
    EXPECT_EQ(shown.pixel(40, 21), 0xFFFFFFFFu);
    rig.stop();
    // Stopping takes the window away, so a pointer got from previewWindow() must not be used after
    // it.
    EXPECT_EQ(rig.probe.previewWindow(), nullptr);
}

TEST(PnsrCommander, FramesItCannotTakePassUncompared) {
    struct Case {
        const char* what;
        bool refuseMemory;
        int width;
        VideoFrame::Format format;
        const char* logged;
    };
    // Each case spoils one thing and leaves the rest good, so the log line can be tied to its
    // cause.
    const Case cases[] = {
        {"no packet memory", true, kWidth, VideoFrame::YUV12, "PnsrCommander:: *** NO Memory!!"},
        {"wrong size", false, kWidth * 2, VideoFrame::YUV12,
         "PnsrCommander:: Invalid original frame (32x8) should be (16x8)"},
        {"unsupported format", false, kWidth, VideoFrame::UYVY, "frames of format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.start();
        // Set after start(), so that only the handling of the frames meets the refusal.
        rig.root.refuse = c.refuseMemory;
        // The capture spans just the six frames; what start and stop print stays out of the log.
        testing::internal::CaptureStdout();
        for (int id = 0; id < 3; ++id) {
            // Only the source is spoiled; its decoded partner has the right size and format.
            rig.producer.SendPacket(picture(id, 1, c.width, kHeight, c.format), 0);
            rig.producer.SendPacket(picture(id, 1), 1);
        }
        const std::string log = testing::internal::GetCapturedStdout();
        rig.stop();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        // Starting writes the header at once, so a broadcast without a single pair still leaves a
        // file with that one line.
        EXPECT_EQ(rig.csv(), "FrameOR;FrameDEC;Pnsr;CalcTime\n");
        EXPECT_EQ(rig.sink.received.size(), 6u);
        // First and last match at the same place mean one match, although three such frames were
        // sent.
        if (c.format == VideoFrame::UYVY) {
            EXPECT_EQ(log.find("frames of format"), log.rfind("frames of format")) << "one line only";
        }
    }
}

TEST(PnsrCommander, InactiveWithoutTheSettingOrTheCodec) {
    // Both conditions are needed: each pair here fails just one of them. The rig after the loop
    // shows that 208 is accepted as well as the default 206.
    for (const auto& [calc, codec] : {std::pair{false, 206}, std::pair{true, 5}}) {
        Rig rig(true, codec, calc);
        rig.start();
        EXPECT_FALSE(rig.probe.isActive());
        EXPECT_EQ(rig.probe.previewWindow(), nullptr);
        rig.producer.SendPacket(picture(1, 1), 0);
        rig.producer.SendPacket(picture(1, 1), 1);
        rig.stop();
        EXPECT_EQ(rig.sink.received.size(), 2u);
        // Asks for the file itself, since csv() would give an empty string for a missing one.
        EXPECT_FALSE(QFile::exists(rig.folder.path() + "/Pnsr.csv"));
    }
    Rig rig(true, 208);
    rig.start();
    EXPECT_TRUE(rig.probe.isActive());
    rig.stop();
}

// Picture mode: the window shows the difference picture's luma, sized like the frames.
TEST(PnsrCommander, PictureModeShowsTheDifference) {
    Rig rig(false);
    rig.start();
    PnsrPreviewWindow* window = rig.probe.previewWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(kWidth, kHeight));
    EXPECT_EQ(window->windowTitle(), "Pnst Preview");
    rig.producer.SendPacket(picture(3, 100), 0);
    VideoFrame* decoded = picture(3, 100);
    // With 16 bytes a row, index 17 is pixel (1, 1). It becomes 4 x (100 - 99) + 127 = 131, 0x83,
    // while equal pixels give 127, 0x7F.
    decoded->data[kWidth + 1] = 99;
    rig.producer.SendPacket(decoded, 1);
    const QImage shown = window->picture();
    EXPECT_EQ(shown.pixel(0, 0), 0xFF7F7F7Fu);
    EXPECT_EQ(shown.pixel(1, 1), 0xFF838383u);
    rig.stop();
}

TEST(PnsrPreviewWindow, TakesOnlyPicturesOfItsSizeAndRepaintsOnItsThread) {
    PnsrPreviewWindow window(4, 2);
    EXPECT_EQ(window.minimumSize(), QSize(4, 2));
    EXPECT_EQ(window.maximumSize(), QSize(4, 2));
    const char grey[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    // At 12 bits the window shows luma only: the array ends after 4 x 2 bytes, with no chroma
    // behind it. Pixel (3, 1) is the last byte, 80 or 0x50.
    window.setImage(grey, 4, 2, 12);
    EXPECT_EQ(window.picture().pixel(3, 1), 0xFF505050u);

    testing::internal::CaptureStdout();
    const char other[12] = {};
    // A picture of another size is refused with a log line, and the one shown before stays.
    window.setImage(other, 6, 2, 12);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("PnsrPreviewWindow::Bad image here !!"), std::string::npos);
    EXPECT_EQ(window.picture().pixel(3, 1), 0xFF505050u);

    // From another thread: the picture is taken at once, the paint waits for the window's thread.
    const uint32_t red[8] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u,
                             0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};
    // Joining at once keeps the array alive for the call and has the picture stored before this
    // thread handles its events.
    std::thread([&] { window.setImage(reinterpret_cast<const char*>(red), 4, 2, 32); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.grab().toImage().pixel(2, 1), 0xFFFF0000u);
}
