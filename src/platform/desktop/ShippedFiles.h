#pragma once

#include <QString>
#include <QStringList>

// The default files that ship with the program (settings, encoder configurations and parameter
// files, translations): the install's share/ostrivane/, or the source tree's resources/ when run
// from the build tree.
QString shippedFilesFolder();

// Copies every shipped default file that `resourcesFolder` lacks, owner-only. Settings and encoder
// files already there are never touched; a translation there that differs from the shipped one
// (another version's) is replaced by it. Answers the names copied.
QStringList installMissingDefaults(const QString& resourcesFolder,
                                   const QString& shippedFolder = shippedFilesFolder());
