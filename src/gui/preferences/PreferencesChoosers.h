#pragma once

#include <QString>

#include <memory>

class QWidget;

// The system dialogs the preferences open from their buttons: the folder and file choosers and the
// plain warning box. The program uses the toolkit's modal dialogs; tests script the answers.
// GUI thread only.
class PreferencesChoosers {
public:
    virtual ~PreferencesChoosers() = default;

    // The chosen folder; empty when cancelled.
    virtual QString chooseFolder(const QString& title, const QString& start, QWidget* parent) = 0;
    // The chosen file, from a dialog that opens at the folder `start`; empty when cancelled.
    virtual QString chooseFile(const QString& title, const QString& start, const QString& filter,
                               QWidget* parent) = 0;
    // A warning with one Ok button; returns when it is closed.
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;

    // The toolkit's dialogs.
    static std::unique_ptr<PreferencesChoosers> system();
};
