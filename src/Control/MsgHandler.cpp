#include "Control/MsgHandler.h"

#include "Control/Mutex.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
    static LogState* state = [] {
        // Read the time zone once, before any thread stamps a line: glibc's first reading is not
        // safe to race with.
        tzset();
        return new LogState;
    }();
    return *state;
}

// Made during static initialisation, before any thread exists.
[[maybe_unused]] LogState& g_logStateAtStart = logState();

std::atomic<AssertionHandler> g_assertionHandler{nullptr};

bool isControl(char16_t c) {
    return (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

bool isLineEnd(char16_t c) {
    return c == u'\r' || c == u'\n';
}

// Text from outside (a user name, a channel, a server's answer) must not start a line of its own or
// steer the terminal: line ends and control characters inside the message are written escaped.
// Only the line ends before and after the message itself (the start banner's blank lines) stay.
QString escapeControls(const QString& text) {
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && isLineEnd(text[first].unicode()))
        ++first;
    while (end > first && isLineEnd(text[end - 1].unicode()))
        --end;
    qsizetype i = first;
    while (i < end && !isControl(text[i].unicode()))
        ++i;
    if (i == end)
        return text;
    QString out = text.left(i);
    for (; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (!isControl(c))
            out += QChar(c);
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else
            out += QStringLiteral("\\x%1").arg(unsigned(c), c > 0xFF ? 4 : 2, 16, QLatin1Char('0'));
    }
    return out + text.mid(end);
}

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

// "MM.dd.yyyy hh:mm:ss.zzz  " in local time. localtime_r reads the time zone only once, where
// QDateTime would re-read it (unsafely for concurrent callers) on every line.
QString timeStamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[64];
    std::snprintf(text, sizeof(text), "%02d.%02d.%04d %02d:%02d:%02d.%03d  ", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                  int(now.tv_nsec / 1000000));
    return QString::fromLatin1(text);
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& text) {
    MsgHandler(type, text);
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
    const bool written =
        std::fwrite(line.constData(), 1, size_t(line.size()), state.file) == size_t(line.size());
    if (!written || std::fflush(state.file) != 0) {
        const int error = errno;
        closeFile(state);
        reportFileFailure(state, state.openedFileName, error);
    }
}

void MsgHandler(QtMsgType type, const char* text) {
    MsgHandler(type, QString::fromUtf8(text ? text : ""));
}

void MsgHandler(QtMsgType type, const QString& text) {
    const QString message = timeStamp() + escapeControls(text);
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

void setAssertionHandler(AssertionHandler handler) {
    g_assertionHandler.store(handler);
}
