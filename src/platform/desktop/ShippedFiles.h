#pragma once

#include <QString>
#include <QStringList>

// The default files that ship with the program (settings, encoder configurations and parameter
// files, translations): the install's share/ostrivane/, or the source tree's resources/ when run
// from the build tree.
QString shippedFilesFolder();

// Copies every shipped default file that `resourcesFolder` lacks, owner-only. Files already there
// are never touched. Answers the names copied.
QStringList installMissingDefaults(const QString& resourcesFolder,
                                   const QString& shippedFolder = shippedFilesFolder());
