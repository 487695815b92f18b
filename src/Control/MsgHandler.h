#pragma once

#include <QString>
#include <QtGlobal>

#include <string>

// The writer behind every log line, and the handler installed in Qt for Qt's own messages.
//
// Standard output gets "MM.dd.yyyy hh:mm:ss.zzz  message"; the file gets the level word
// ("INFO", "WARNING", "ASSERT"), " - " and the same line. One lock covers each whole line, so lines
// of different threads never mix, and the rotation test and the write form one step. The file is
// moved to its name + "_old.log" once it has grown past 5242880 bytes.
//
// A file that cannot be opened or written leaves the program logging to standard output only, and
// that is said once on standard output.

// Opens `path` for appending (closing a file opened before) and installs the Qt message handler.
void InitializeMsgHandling(const char* path);
// Removes the handler and closes the file.
void ReleaseMsgHandling();
// Flushes the file's buffered output.
void DebugLogFlush();

// Stamps one message and writes it; ASSERT messages (Qt's critical and fatal ones) then ask the
// assertion handler.
void MsgHandler(QtMsgType type, const char* text);
void MsgHandler(QtMsgType type, const QString& text);
// Writes one stamped message with its level word.
void PrintMessage(const QString& message, const QString& level);

// How an ASSERT message reaches the user. The application installs one that shows the message box
// on the GUI thread (and waits for it from other threads); it answers true for Abort. Without one,
// an assertion is only logged.
using AssertionHandler = bool (*)(const QString& text);
void setAssertionHandler(AssertionHandler handler);

// The path the log file was opened with; empty when none is open.
std::string openedLogFileName();
