/*
 * Picks the language of the run and loads its texts into the one translator shared by the
 * application and the constant texts. chooseLanguage may write defaults into the settings as it
 * goes.
 */
#include "application/Translation.h"

#include "Control/DebugLog.h"
#include "application/GlobalCommander.h"
#include "settings/GlobalSettings.h"
#include "settings/TranslateConst.h"

#include <QCoreApplication>
#include <QLocale>

QString chooseLanguage(settings::GlobalSettings& global) {
    const QString systemName = QLocale::system().name();
    if (global.LanguageId().empty())
        global.SetItemContent("language_id", systemName.toStdString());
    std::string selection;
    bool selected = false;
    if (global.GetItemContent(selection, "language_selection"))
        selected = global.GetItemValue<bool>("language_selection", false);
    else
        global.SetItemContent("language_selection", "false");
    // With "de_DE" stored but no selection made, a "fr_FR" system still gets "fr_FR".
    return selected ? QString::fromStdString(global.LanguageId()) : systemName;
}

void installTranslation(QCoreApplication& app, const QString& folder, const QString& language) {
    // The folder must end with a slash, as the name is simply appended. QTranslator also tries
    // shorter names, so "ostrivane_de_DE" can fall back to "ostrivane_de".
    const QString file = folder + QStringLiteral("ostrivane_") + language;
    if (GlobalCommander::g_translator.load(file))
        DebugLog("Successfully loaded locale (%s)", file);
    else
        DebugLog("Error loading locale (%s)", file);
    app.installTranslator(&GlobalCommander::g_translator);
    settings::TranslateConst::setTranslator(&GlobalCommander::g_translator);
}
