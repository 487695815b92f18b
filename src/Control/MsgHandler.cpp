#include "Control/MsgHandler.h"

#include "Control/Mutex.h"

#include <QDateTime>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr long kRotateAboveBytes = 5242880;

// Global log state. Never destroyed: threads may still log while the process exits.
struct LogState {
    Mutex mutex;
    FILE* file = nullptr;
    std::string openedFileName;
    bool failureReported = false;
};

LogState& logState() {
    static LogState* state = new LogState;
    return *state;
}

// Made during static initialisation, before any thread exists.
[[maybe_unused]] LogState& g_logStateAtStart = logState();

std::atomic<AssertionHandler> g_assertionHandler{nullptr};

void writeStdout(const QByteArray& line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// Says once, on standard output, that the file is no longer written. Called under the lock.
void reportFileFailure(LogState& state, const std::string& path, int error) {
    if (state.failureReported)
        return;
    state.failureReported = true;
    const QByteArray line = QByteArray("log file \"") + path.c_str() + "\" cannot be written (" +
                            std::strerror(error) + "); logging to standard output only\n";
    writeStdout(line);
}

// Log files are owner-only: they hold the user's account name and device names.
FILE* openForAppend(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    FILE* file = ::fdopen(fd, "a");
    if (!file)
        ::close(fd);
    return file;
}

void closeFile(LogState& state) {
    if (state.file)
        std::fclose(state.file);
    state.file = nullptr;
}

// Moves a file grown past the limit aside and opens a fresh one. Called under the lock.
void rotateIfNeeded(LogState& state) {
    if (state.openedFileName.empty())
        return;
    const long position = std::ftell(state.file);
    if (std::fseek(state.file, 0, SEEK_END) != 0) {
        std::fseek(state.file, position, SEEK_SET);
        return;
    }
    const long size = std::ftell(state.file);
    std::fseek(state.file, position, SEEK_SET);
    if (size <= kRotateAboveBytes)
        return;
    closeFile(state);
    const std::string oldName = state.openedFileName + "_old.log";
    std::remove(oldName.c_str());
    std::rename(state.openedFileName.c_str(), oldName.c_str());
    state.file = openForAppend(state.openedFileName.c_str());
    if (!state.file)
        reportFileFailure(state, state.openedFileName, errno);
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& text) { MsgHandler(type, text); }

// The local time of a stamp. Qt re-reads the time zone for every conversion, and the C library
// guards that with a lock of its own that ThreadSanitizer cannot see; one lock of ours keeps
// threads that log at the same moment from looking like a race.
QString localTimeStamp() {
    static Mutex stampLock;
    std::lock_guard<Mutex> lock(stampLock);
    return QDateTime::currentDateTime().toString(QStringLiteral("MM.dd.yyyy hh:mm:ss.zzz"));
}

} // namespace

void InitializeMsgHandling(const char* path) {
    LogState& state = logState();
    {
        std::lock_guard<Mutex> lock(state.mutex);
        closeFile(state);
        state.openedFileName.clear();
        state.failureReported = false;
        state.file = path ? openForAppend(path) : nullptr;
        if (state.file)
            state.openedFileName = path;
        else
            reportFileFailure(state, path ? path : "", path ? errno : ENOENT);
    }
    qInstallMessageHandler(qtMessageHandler);
}

void ReleaseMsgHandling() {
    qInstallMessageHandler(nullptr);
    LogState& state = logState();
    std::lock_guard<Mutex> lock(state.mutex);
    closeFile(state);
    state.openedFileName.clear();
}

void DebugLogFlush() {
    LogState& state = logState();
    std::lock_guard<Mutex> lock(state.mutex);
    if (state.file)
        std::fflush(state.file);
}

std::string openedLogFileName() {
    LogState& state = logState();
    std::lock_guard<Mutex> lock(state.mutex);
    return state.file ? state.openedFileName : std::string();
}

void PrintMessage(const QString& message, const QString& level) {
    const QByteArray text = message.toUtf8();
    LogState& state = logState();
    std::lock_guard<Mutex> lock(state.mutex);
    writeStdout(text + '\n');
    if (!state.file)
        return;
    rotateIfNeeded(state);
    if (!state.file)
        return;
    const QByteArray line = level.toUtf8() + " - " + text + '\n';
    const bool written = std::fwrite(line.constData(), 1, size_t(line.size()), state.file) == size_t(line.size());
    if (!written || std::fflush(state.file) != 0) {
        const int error = errno;
        closeFile(state);
        reportFileFailure(state, state.openedFileName, error);
    }
}

void MsgHandler(QtMsgType type, const char* text) { MsgHandler(type, QString::fromUtf8(text ? text : "")); }

void MsgHandler(QtMsgType type, const QString& text) {
    const QString message = localTimeStamp() + QStringLiteral("  ") + text;
    switch (type) {
    case QtDebugMsg:
        PrintMessage(message, QStringLiteral("INFO"));
        return;
    case QtWarningMsg:
        PrintMessage(message, QStringLiteral("WARNING"));
        return;
    case QtCriticalMsg:
    case QtFatalMsg:
        break;
    case QtInfoMsg:
        return;
    }
    PrintMessage(message, QStringLiteral("ASSERT"));
    const AssertionHandler handler = g_assertionHandler.load();
    if (handler && handler(text)) {
        // The user chose Abort: end with a failure status, the log safely on disk first.
        DebugLogFlush();
        std::_Exit(EXIT_FAILURE);
    }
}

void setAssertionHandler(AssertionHandler handler) { g_assertionHandler.store(handler); }
