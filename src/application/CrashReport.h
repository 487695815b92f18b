#pragma once

#include <QString>

// The crash report hook. InstallCrashReport() runs early at start-up, before the log file is
// opened: when the previous run died of a signal, it packs that run's logs and settings into
// "crashreport.zip" (the resources folder, with the stored password blanked, and a "crashinfo.txt"
// naming the version and the signal) and "crashreport_onlylog.zip" ("qt.log" alone) in the
// private temporary folder; then it arms the signal handler for this run.
void InstallCrashReport();
// Disarms the handler at the end of an orderly run.
void UninstallCrashReport();

// Writes the two archives into `targetFolder` (ending in "/"); replaces archives of an earlier
// crash. Logs each step; false when an archive could not be written.
bool archiveCrashReport(const QString& resourcesFolder, const QString& targetFolder, int signal);
