#include "gui/account/FileDownloader.h"

#include "Control/CommandCatalogue.h"
#include "support/peers/ServiceStandIn.h"
#include "support/root/RecordingRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "gui_account_download_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// What the stand-in serves for a size: bytes counting 0 to 250 over and over.
QByteArray servedBytes(int size) {
    QByteArray bytes(size, 0);
    // The period of 251 does not line up with power-of-two blocks, so a lost or repeated block
    // shows: offset 4096 holds 80, not 0.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

// A file that cannot be opened and an empty one both give no bytes, so failed downloads are
// checked with QFile::exists() instead.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Owner : public CommandTarget {
public:
    explicit Owner(CommandTarget* parent) : CommandTarget(parent, "Owner") {}
    void ReceivePacket(Packet*, int) override {}
};

class FileDownloaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        application();
        // Started after the application object exists and stopped in TearDownTestSuite(), rather
        // than during the destruction of statics.
        s_standIn = std::make_unique<ServiceStandIn>();
        ASSERT_TRUE(s_standIn->start()) << s_standIn->error();
    }
    static void TearDownTestSuite() { s_standIn.reset(); }

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // A subfolder, so that a name such as "../x" would still land inside the temporary folder,
        // where a test can look for it.
        ASSERT_TRUE(QDir(m_dir.path()).mkdir("downloads"));
        m_folder = m_dir.filePath("downloads");
        root.addCommandTarget(&owner);
        // Asked for before any download starts; progressTexts() and masks() read these kept
        // commands back.
        root.keepExecuted<ShowProgressCmd>();
        root.keepExecuted<ShowWindowsCmd>();
        downloader.setFolder(m_folder);
        downloader.SetUIoptions(true, "Title");
    }
    void TearDown() override { root.removeCommandTarget(&owner); }

    QString url(const std::string& path) const { return QString::fromStdString(s_standIn->baseUrl() + path); }
    // Downloads and waits for the end; answers how often downloadFinished() came.
    int download(const QString& address, const QString& name) {
        // Connected before Download(), because the signal may come during that call, for instance
        // when a running download is ended.
        QSignalSpy finished(&downloader, &FileDownloader::downloadFinished);
        downloader.Download(address, name);
        // Waiting after the signal has already come would hold the test for the full 20 seconds,
        // as wait() looks for a further one.
        if (finished.isEmpty())
            finished.wait(20000);
        QCoreApplication::processEvents(); // a second, wrong signal would be queued behind
        return int(finished.size());
    }
    std::vector<std::string> progressTexts() const {
        std::vector<std::string> texts;
        // Text and percentage are joined, as in "Title 0%@0", so one comparison covers both.
        for (const ShowProgressCmd& progress : root.executed<ShowProgressCmd>())
            texts.push_back(progress.text.toStdString() + "@" + std::to_string(progress.percent));
        return texts;
    }
    std::vector<int> masks() const {
        std::vector<int> result;
        for (const ShowWindowsCmd& windows : root.executed<ShowWindowsCmd>())
            result.push_back(windows.windows);
        return result;
    }
    std::vector<std::string> boxes() const {
        std::vector<std::string> result;
        // Message boxes are looked up among the posted commands, unlike progress and window masks,
        // which are executed ones.
        for (const MessageBoxCmd& box : root.postedOf<MessageBoxCmd>())
            result.push_back(box.title.toStdString());
        return result;
    }

    static std::unique_ptr<ServiceStandIn> s_standIn;
    QTemporaryDir m_dir;
    QString m_folder;
    // The owner is built on the root and the downloader on the owner, so this order also destroys
    // them from the dependent end.
    RecordingRoot root;
    Owner owner{&root};
    FileDownloader downloader{&owner};
};

std::unique_ptr<ServiceStandIn> FileDownloaderTest::s_standIn;

TEST_F(FileDownloaderTest, ServedFilesArriveWholeOrNotAtAll) {
    // The size is compared only when the download succeeds, and an empty progress list skips the
    // check of the first and last text. An empty file ends with a bare "Title" at 0 because there
    // is no total to take a percentage of.
    struct Case {
        const char* name;
        std::string path;
        int size;
        bool succeeds;
        std::vector<std::string> firstAndLastProgress;
        std::vector<std::string> boxes;
    } cases[] = {
        {"with its length", "/files/a?size=300000", 300000, true, {"Title 0%@0", "Title 100%@100"}, {}},
        {"chunked, no length", "/files/a?size=300000&mode=chunked", 300000, true, {"Title 0%@0", "Title 100%@100"}, {}},
        {"empty with its length", "/files/a?size=0", 0, true, {"Title 0%@0", "Title@0"}, {}},
        {"short, closed", "/files/a?size=300000&mode=short", 0, false, {}, {"File download error"}},
        {"reset", "/files/a?size=300000&mode=reset", 0, false, {}, {"File download error"}},
        {"404 with a body", "/files/a?size=10&mode=404", 0, false, {}, {"File download error"}},
        {"redirected", "/redirect?to=/files/a%3Fsize%3D5000", 5000, true, {"Title 0%@0", "Title 100%@100"}, {}},
        {"redirect loop", "/loop", 0, false, {}, {"File download error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One root and one downloader serve all rows, so the records of the row before have to go
        // first.
        root.clearRecords();
        EXPECT_EQ(download(url(c.path), "setup.bin"), 1);
        EXPECT_EQ(downloader.failed(), !c.succeeds) << downloader.errorText().toStdString();
        EXPECT_EQ(downloader.filePath(), QDir(m_folder).filePath("setup.bin"));
        if (c.succeeds) {
            EXPECT_EQ(fileBytes(downloader.filePath()), servedBytes(c.size));
        } else {
            // The rows share one file name, so a failure also has to leave no file from an earlier
            // success: "short, closed" follows the row that stored an empty setup.bin.
            EXPECT_FALSE(QFile::exists(downloader.filePath()));
        }
        const std::vector<std::string> texts = progressTexts();
        // Failed downloads show at least one progress text too.
        ASSERT_FALSE(texts.empty());
        if (!c.firstAndLastProgress.empty()) {
            EXPECT_EQ((std::vector<std::string>{texts.front(), texts.back()}), c.firstAndLastProgress);
        }
        // Neighbouring texts have to differ, so an update that would show the same text and
        // percentage again is not sent.
        for (size_t i = 1; i < texts.size(); ++i) {
            EXPECT_NE(texts[i], texts[i - 1]) << "repeated progress";
        }
        // One 0x01 and then one 0x04, whether the download succeeded or failed.
        EXPECT_EQ(masks(), (std::vector<int>{0x01, 0x04}));
        EXPECT_EQ(boxes(), c.boxes);
    }
}

TEST_F(FileDownloaderTest, FileNamesThatLeaveTheFolderAreRefused) {
    // Sits exactly where "../x" and the absolute name would write, so its content shows whether a
    // name got out of the folder.
    QFile canary(m_dir.filePath("x"));
    ASSERT_TRUE(canary.open(QIODevice::WriteOnly));
    canary.write("keep");
    canary.close();
    // Seven names: parent path, absolute path, subfolder, empty, the two dot names and one with a
    // null character inside. A refusal still gives one signal, so callers waiting for the end are
    // not left hanging.
    for (const QString& name : {QString("../x"), m_dir.filePath("x"), QString("a/b"), QString(), QString(".."),
                                QString("."), QString("x") + QChar(0) + "y"}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(download(url("/files/a?size=10"), name), 1);
        EXPECT_TRUE(downloader.failed());
    }
    EXPECT_EQ(fileBytes(m_dir.filePath("x")), "keep");
    EXPECT_TRUE(QDir(m_folder).isEmpty());
    // One log line for each of the seven refused names.
    EXPECT_EQ(root.logCount("DownloadToFile: refused a download"), 7);
}

TEST_F(FileDownloaderTest, AnEarlierFileIsReplacedAndOtherSchemesAreRefused) {
    QFile old(QDir(m_folder).filePath("setup.bin"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Much longer than the seven bytes that replace it, so a file overwritten without being cut
    // would fail the comparison.
    old.write(QByteArray(50000, 'z'));
    old.close();
    EXPECT_EQ(download(url("/files/a?size=7"), "setup.bin"), 1);
    EXPECT_EQ(fileBytes(downloader.filePath()), servedBytes(7));

    // The address points to a file that exists and can be read, so the failure comes from the
    // scheme and not from a missing source.
    EXPECT_EQ(download(QString("file://") + QDir(m_folder).filePath("setup.bin"), "copy.bin"), 1);
    EXPECT_TRUE(downloader.failed());
    EXPECT_FALSE(QFile::exists(QDir(m_folder).filePath("copy.bin")));
}

TEST_F(FileDownloaderTest, ASecondDownloadEndsTheRunningOneFirst) {
    QSignalSpy finished(&downloader, &FileDownloader::downloadFinished);
    // The hold mode keeps this download open, so the second call meets a running one. The wait
    // below is bounded by 400 rounds of at most 50 ms, about 20 seconds.
    downloader.Download(url("/files/a?size=200000&mode=hold"), "first.bin");
    // Wait until the first half has arrived, so the first download is really under way.
    for (int i = 0; i < 400 && !QFile(QDir(m_folder).filePath("first.bin")).size(); ++i)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    downloader.Download(url("/files/b?size=1000"), "second.bin");
    EXPECT_EQ(finished.size(), 1); // the first one, ended at once
    EXPECT_TRUE(finished.wait(20000));
    EXPECT_EQ(finished.size(), 2);
    // The ended download's partial file is removed, and the state read below belongs to the second
    // one.
    EXPECT_FALSE(QFile::exists(QDir(m_folder).filePath("first.bin")));
    EXPECT_FALSE(downloader.failed());
    EXPECT_EQ(fileBytes(downloader.filePath()), servedBytes(1000));
}

TEST_F(FileDownloaderTest, WithoutProgressNothingIsShown) {
    downloader.SetUIoptions(false, "Title");
    root.clearRecords();
    // A 404 posts an error box when progress is on; with it off, the failure is told only by the
    // signal and failed().
    EXPECT_EQ(download(url("/files/a?size=10&mode=404"), "setup.bin"), 1);
    EXPECT_TRUE(downloader.failed());
    EXPECT_TRUE(progressTexts().empty());
    EXPECT_TRUE(masks().empty());
    EXPECT_TRUE(boxes().empty());
}

TEST(FileDownloaderProgress, ShowsTheWholePercentage) {
    // No owner is needed here, since the test only formats text and starts no download.
    FileDownloader downloader(nullptr);
    downloader.SetUIoptions(true, "Title");
    // The fraction is cut off, not rounded: 42.9 shows as 42, so 100% does not appear before the
    // end.
    EXPECT_EQ(downloader.ProgressMessage(42.9), "Title 42%");
    EXPECT_EQ(downloader.ProgressMessage(100), "Title 100%");
}

} // namespace
