#pragma once

#include "gui/widgets/ToolkitFonts.h"

#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

#include <memory>

// The preferences test programs' application: offscreen, with the toolkit's fonts and a web engine
// that may start without a sandbox or a GPU. Include it from one source file of a program only.

// The web engine's own code frees some objects through a base pointer of another size and leaves
// allocations of unloaded modules at exit; both checks are off for these programs.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }

class OffscreenWindowEnvironment : public ::testing::Environment {
public:
    explicit OffscreenWindowEnvironment(const char* programName) : m_name(programName) {}

    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        m_argv[0] = m_name.data();
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        installToolkitFonts();
    }
    void TearDown() override { m_app.reset(); }

private:
    QByteArray m_name;
    int m_argc = 1;
    char* m_argv[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> m_app;
};
