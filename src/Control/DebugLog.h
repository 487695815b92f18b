#pragma once

#include "Control/DebugArg.h"

#include <QString>

#include <string>

// The program log. Every line goes to standard output and, once InitializeMsgHandling opened it,
// to "qt.log" (see MsgHandler.h). All of these log at INFO.
//
// Templates use printf-like conversions (%d %i %c %u %x %X %s %f, with width, precision and "l"),
// filled from up to twelve DebugArg values; the argument's own type decides how it prints.
void DebugLog(const char* text);
void DebugLog(const std::string& text);
void DebugLog(const std::wstring& text);
void DebugLog(const QString& text);

// The formatter behind the typed overloads.
void DebugLog(const char* format, DebugArg** args, int count);

template <typename... Args>
requires(sizeof...(Args) >= 1 && sizeof...(Args) <= 12) void DebugLog(const char* format,
                                                                      const Args&... args) {
    DebugArg values[] = {DebugArg(args)...};
    DebugArg* pointers[sizeof...(Args)];
    for (size_t i = 0; i < sizeof...(Args); ++i)
        pointers[i] = &values[i];
    DebugLog(format, pointers, int(sizeof...(Args)));
}

// Markers kept for debugging builds; they have no effect in this build.
void StartDebugging(const char* file, int line);
void StopDebugging(const char* file, int line);
void ClearDebugInformation();
std::string FlushDebugInformation();
