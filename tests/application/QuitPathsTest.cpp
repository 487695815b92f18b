// Every way the program ends tells the waits for the GUI thread that it answers no more, so a
// worker waiting for an answer goes on at once instead of waiting out its time-out.

#include "Control/CommandCatalogue.h"
#include "Control/Event.h"
#include "Control/GuiAnswers.h"
#include "application/GlobalCommander.h"
#include "application/QuitOnSignal.h"
#include "support/Becomes.h"
#include "support/app/RecordingMainWindow.h"
#include "support/app/RootTestBench.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

namespace {

// Far beyond any bound below: a wait that runs it out shows as a failure, not as a slow pass.
constexpr int kNoAnswerMs = 600000;
constexpr int kBoundMs = 60000;

struct QuitPath {
    const char* name;
    std::function<void(RootTestBench&)> quit;
};

} // namespace

TEST(QuitPaths, EveryQuitEndsTheWaitsForTheGuiThread) {
    const QuitPath paths[] = {
        {"Ctrl+C and SIGTERM", [](RootTestBench&) { QuitOnSignal::quitApplication(); }},
        {"the tray's Exit",
         [](RootTestBench& bench) {
             QuitCmd quit;
             bench.root().execCommand(&quit);
         }},
        {"the box that ends the program",
         [](RootTestBench& bench) {
             MessageBoxCmd box(QStringLiteral("Error"), QStringLiteral("The program ends."),
                               MessageBoxCmd::Ok, true, 0);
             bench.root().execCommand(&box);
         }},
    };
    for (const QuitPath& path : paths) {
        SCOPED_TRACE(path.name);
        RootTestBench bench;
        bench.root().setGuiHandOverTimeoutMs(kNoAnswerMs);
        // A source waiting for its handshake, and a worker whose window command waits to be
        // carried over.
        Event answered;
        std::atomic<bool> handshakeEnded{false};
        std::atomic<bool> handOverEnded{false};
        std::thread source([&] {
            const GuiAnswers::Watch watch(RootServices::guiAnswersOf(&bench.root()), answered);
            answered.Wait(kNoAnswerMs);
            handshakeEnded.store(true);
        });
        std::thread worker([&] {
            ShowWindowsCmd show;
            bench.root().execCommand(&show);
            handOverEnded.store(true);
        });

        path.quit(bench);
        EXPECT_TRUE(bench.root().guiAnswers().ended());
        // These waits run no events: the GUI thread of a program that quits takes up nothing posted.
        EXPECT_TRUE(becomes([&] { return handshakeEnded.load(); }, kBoundMs));
        EXPECT_TRUE(becomes([&] { return handOverEnded.load(); }, kBoundMs));
        // A failed case still ends its threads.
        answered.Notify();
        bench.waitUntil([&] { return handOverEnded.load(); });
        source.join();
        worker.join();
        bench.processEvents();
        EXPECT_EQ(bench.window().count(ShowWindowsCmd::kTypeId), 0) << "withdrawn work never runs";
    }
}

// Ctrl+C while a box waits for an answer: the box closes and the program quits, instead of the
// signal waiting behind the box for good.
TEST(QuitPaths, ASignalClosesTheBoxThatWaitsForAnAnswerAndQuits) {
    RootTestBench bench;
    QuitOnSignal quitOnSignal;
    ASSERT_TRUE(quitOnSignal.isInstalled());
    quitOnSignal.setListening(true);
    QDialog box;
    box.setModal(true);
    box.show();
    ASSERT_TRUE(bench.waitUntil([&] { return box.isVisible(); }));

    std::raise(SIGINT);
    EXPECT_TRUE(bench.waitUntil([&] { return bench.root().guiAnswers().ended(); }));
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Rejected);
}
