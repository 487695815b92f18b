#include "gui/widgets/ToolkitFonts.h"
#include "support/mainview/RecordingView.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

// The web engine of the preferences window frees some objects through a base pointer of another
// size and leaves allocations of unloaded modules at exit; both checks are off for this program.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }

namespace {

// One widgets application for the whole program, offscreen, with the toolkit's skins and fonts and
// the web engine able to start as root without a GPU.
class GuiMainEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        static int argc = 1;
        static char name[] = "gui_main_tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        installToolkitFonts();
        installRecordingViews();
    }
    void TearDown() override { app.reset(); }

    std::unique_ptr<QApplication> app;
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GuiMainEnvironment);

} // namespace
