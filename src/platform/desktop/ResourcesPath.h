#pragma once

#include <QString>

// The folder that holds the settings, the logs and the translations, ending in "/":
// $OSTRIVANE_RESOURCES when set (tests, portable runs), else $XDG_DATA_HOME/ostrivane/
// (~/.local/share/ostrivane/ by default). Created owner-only (0700) when missing; empty when it
// cannot be created.
QString resourcesPath();
