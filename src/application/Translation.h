#pragma once

#include <QString>

class QCoreApplication;

namespace settings {
class GlobalSettings;
}

// The language of the run: "language_id" when "language_selection" is set, else the system's
// (an empty "language_id" is set to the system's first, a missing "language_selection" to false).
QString chooseLanguage(settings::GlobalSettings& global);

// Loads "ostrivane_" + `language` from `folder` into the program's translator, logs whether it
// loaded, installs it in the application and hands it to the translation of constant texts (the
// level names), so every translated text of the program comes from this one file.
void installTranslation(QCoreApplication& app, const QString& folder, const QString& language);
