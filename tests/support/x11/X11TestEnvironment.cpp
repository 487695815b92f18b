#include "support/x11/X11TestEnvironment.h"

#include "gui/widgets/ToolkitFonts.h"

#include <cstdio>
#include <cstdlib>

X11TestEnvironment::X11TestEnvironment(Options options) : m_options(std::move(options)) {}

void X11TestEnvironment::SetUp() {
    // A failed check here would only mark every test skipped, which CTest counts as no failure: a
    // server that does not start fails the run instead.
    if (!m_server.start(m_options.width, m_options.height, m_options.monitors)) {
        std::fprintf(stderr, "the tests' X server did not start: %s\n", m_server.error().c_str());
        std::exit(1);
    }
    qputenv("DISPLAY", m_server.display().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (m_options.webEngine) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
    static int argc = 1;
    static char name[] = "x11_tests";
    static char* argv[] = {name, nullptr};
    m_app = std::make_unique<QApplication>(argc, argv);
    installToolkitFonts();
}

void X11TestEnvironment::TearDown() {
    m_app.reset();
    m_server.stop();
}
