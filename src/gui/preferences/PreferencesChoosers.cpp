/*
 * Implements the chooser interface with Qt's static modal dialogs, so each call returns only once
 * the user has closed the dialog.
 */
#include "gui/preferences/PreferencesChoosers.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

class SystemChoosers final : public PreferencesChoosers {
public:
    QString chooseFolder(const QString& title, const QString& start, QWidget* parent) override {
        return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
    }
    QString chooseFile(const QString& title, const QString& start, const QString& filter,
                       QWidget* parent) override {
        return QFileDialog::getOpenFileName(parent, title, start, filter);
    }
    void warning(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox::warning(parent, title, text, QMessageBox::Ok);
    }
};

} // namespace

// The caller owns the new object; SystemChoosers holds no state, so several can exist side by
// side.
std::unique_ptr<PreferencesChoosers> PreferencesChoosers::system() {
    return std::make_unique<SystemChoosers>();
}
