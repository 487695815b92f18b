#pragma once

#include "support/peers/XvfbServer.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// One test program's X server: SetUp starts a private Xvfb with the given monitors, points DISPLAY
// at it and builds a widgets application on the xcb platform with the toolkit's fonts; TearDown
// ends both. Programs that show web views turn `webEngine` on: the engine's sandbox cannot start
// as root (CI) and Xvfb has no GPU.
class X11TestEnvironment : public ::testing::Environment {
public:
    struct Options {
        int width = 1280;
        int height = 1024;
        std::vector<XvfbServer::Monitor> monitors = {{0, 0, 1280, 1024}};
        bool webEngine = false;
    };

    explicit X11TestEnvironment(Options options);
    void SetUp() override;
    void TearDown() override;

    XvfbServer& server() { return m_server; }
    const std::string& display() const { return m_server.display(); }
    QApplication* app() const { return m_app.get(); }

    // Registers a new environment of this type (or a subclass) with GoogleTest, which owns it.
    template <typename Environment = X11TestEnvironment, typename... Arguments>
    static Environment* install(Arguments&&... arguments) {
        return static_cast<Environment*>(
            ::testing::AddGlobalTestEnvironment(new Environment(std::forward<Arguments>(arguments)...)));
    }

private:
    Options m_options;
    XvfbServer m_server;
    std::unique_ptr<QApplication> m_app;
};
