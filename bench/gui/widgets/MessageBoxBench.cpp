// From a MessageBoxCmd to its window built, shown and answered (a scripted answer in place of the
// modal run), against a QMessageBox with the same title, text and buttons shown and closed in the
// same run (aim: at most its time). Rates count the box's 396 x 246 pixels once per box, so a
// ratio of 1 or more means no slower than the QMessageBox in the first row.
#include "gui/widgets/MessageBoxCommander.h"
#include "gui/widgets/MessageWindow.h"
#include "gui/widgets/ToolkitFonts.h"

#include "Control/CommandCatalogue.h"

#include "PixelJob.h"
#include "RatioReporter.h"

#include <QApplication>
#include <QMessageBox>

namespace {

const QString kTitle = QStringLiteral("Connection problem");
const QString kText = QStringLiteral("The connection to the server was lost.\nThe broadcast will try again.");
const QSize kBoxSize(396, 246);

struct Root : CommandTarget {
    Root() : CommandTarget(nullptr, "Root") {}
};

// Shows the box, lets it paint, and answers Ok.
class ShowAndAnswer : public MessageBoxRunner {
public:
    int run(MessageWindow& window) override {
        window.show();
        QCoreApplication::processEvents();
        window.hide();
        return 2;
    }
};

void registerAll() {
    pixelJob(
        "message_box", "qmessagebox", kBoxSize, 1,
        [](benchmark::State& state) {
            for (auto _ : state) {
                QMessageBox box(QMessageBox::Warning, kTitle, kText, QMessageBox::Ok | QMessageBox::Cancel);
                box.show();
                QCoreApplication::processEvents();
                box.hide();
            }
        },
        benchmark::kMillisecond, 0.5);
    pixelJob(
        "message_box", "commander", kBoxSize, 1,
        [](benchmark::State& state) {
            Root root;
            MessageBoxCommander commander(&root, "MessageBoxCommander");
            ShowAndAnswer runner;
            commander.setRunner(&runner);
            for (auto _ : state) {
                MessageBoxCmd request(kTitle, kText, MessageBoxCmd::OkCancel, false, 0);
                commander.execCommand(&request);
                benchmark::DoNotOptimize(request.answer);
            }
        },
        benchmark::kMillisecond, 0.5);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installToolkitFonts();
    registerAll();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
