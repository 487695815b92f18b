#pragma once

#include <QByteArray>
#include <QString>

// The system report written at every start into "systeminfo.log": kernel, processor, memory,
// display server and the versions of Qt, FFmpeg and libx264. Built in the process; no shell or
// outside tool is started.
QByteArray systemReport();
// Writes the report to `path` (truncating it, owner-only); false when it cannot be written.
bool writeSystemReport(const QString& path);
