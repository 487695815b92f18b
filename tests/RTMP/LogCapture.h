#pragma once

#include "Control/MsgHandler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

// Sends the program log into a private file for the life of the object, so that a test can look
// for the lines it expects.
class LogCapture {
public:
    LogCapture() : m_path(m_dir.filePath("qt.log")) { InitializeMsgHandling(m_path.toUtf8().constData()); }
    ~LogCapture() { ReleaseMsgHandling(); }

    std::string text() const {
        DebugLogFlush();
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll().toStdString();
    }
    bool contains(const std::string& line) const { return text().find(line) != std::string::npos; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};
