#pragma once

#include <QString>

// The folder that holds the settings, the logs and the translations, ending in "/":
// $OSTRIVANE_RESOURCES when set (tests, portable runs), else $XDG_DATA_HOME/ostrivane/
// (~/.local/share/ostrivane/ by default). Created owner-only (0700) when missing; empty when it
// cannot be created.
QString resourcesPath();

// Why the resources folder cannot be used, as a sentence for the user; empty when it can. The
// folder must be a real folder (not a file, not a link), belong to this user, and take a new file
// (so a read-only or full disk is told as such). `folder` is what resourcesPath() answered; an
// empty one is explained from the folder it tried to create.
QString resourcesFolderProblem(const QString& folder);
