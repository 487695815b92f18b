/*
 * Creates the QApplication and installs the fonts before the first test, destroys the application
 * after the last, and counts visible pixels for tests.
 */
#include "ToolkitApp.h"

#include "gui/widgets/ToolkitFonts.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ToolkitEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static because QApplication keeps references to argc and argv, which must stay valid as
        // long as it lives.
        static int argc = 1;
        static char name[] = "gui_widgets_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        installToolkitFonts();
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

} // namespace

int toolkit_test::visiblePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) != 0;
    return count;
}
