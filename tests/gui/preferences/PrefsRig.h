/*
 * Runs a SettingsCommander and its SettingsWindow with scripted dialogs, cameras, log saver and
 * link opener. The rig installs these fakes first, then loads the commander and picks up its
 * window; after that a test fills the scripts, acts on the window or sends commands through the
 * root, and reads back what was recorded. The fakes read their answers at call time, so a test can
 * change them between steps.
 */
#pragma once

#include "gui/preferences/PreferencesChoosers.h"
#include "gui/preferences/SettingsCommander.h"
#include "gui/preferences/SettingsWindow.h"
#include "gui/widgets/EmbeddedButton.h"

#include "Control/CommandCatalogue.h"
#include "capture/CaptureManager.h"
#include "support/root/RecordingRoot.h"

#include <QApplication>
#include <QComboBox>
#include <QStringList>

#include <deque>
#include <memory>
#include <string>
#include <vector>

// Choosers that answer from a script and record what they were asked; an empty script cancels.
struct ScriptedChoosers : PreferencesChoosers {
    struct Asked {
        std::string title;
        QString start;
    };
    QString chooseFolder(const QString& title, const QString& start, QWidget*) override {
        folderAsks.push_back({title.toStdString(), start});
        return take(folders);
    }
    QString chooseFile(const QString& title, const QString& start, const QString&, QWidget*) override {
        fileAsks.push_back({title.toStdString(), start});
        return take(files);
    }
    void warning(QWidget*, const QString& title, const QString& text) override {
        warnings.push_back(title.toStdString() + ": " + text.toStdString());
    }
    // Answers leave in the order they were pushed, one per ask. The ask is recorded before this
    // runs, so a cancelled one still counts.
    static QString take(std::deque<QString>& script) {
        if (script.empty())
            return {};
        QString next = script.front();
        script.pop_front();
        return next;
    }

    std::deque<QString> folders;
    std::deque<QString> files;
    std::vector<Asked> folderAsks;
    std::vector<Asked> fileAsks;
    std::vector<std::string> warnings;
};

struct ScriptedDevices : CaptureManager {
    // Replaces the caller's list on each query, so a test plugs or unplugs a camera by editing
    // devices before the next query.
    void GetDeviceList(std::vector<CaptureDeviceInfo>& list) override { list = devices; }
    std::vector<CaptureDeviceInfo> devices;
};

inline CaptureDeviceInfo webcam(const std::string& name, const std::string& path) {
    CaptureDeviceInfo info;
    info.name = name;
    info.devicePath = path;
    info.type = CaptureDeviceInfo::WEBCAM_TYPE;
    return info;
}

// The preferences commander under a recording root with the shipped settings, two cameras, one
// monitor, scripted choosers, a log saver and a link opener that only record.
struct PrefsRig {
    explicit PrefsRig(const std::function<void(PrefsRig&)>& beforeLoad = {}) {
        // Listed out of name order, so a sorted source list differs from the order given here.
        devices->devices = {webcam("Cam B", "/dev/video1"), webcam("Cam A", "/dev/video0")};
        root.setCaptureManager(devices);
        // Kept before initialize() runs, because the load itself sends commands such as TestCmd
        // that tests count.
        root.keepExecuted<TestCmd>();
        root.keepExecuted<ShowWindowsCmd>();
        root.keepExecuted<MessageBoxCmd>();
        root.addCommandTarget(&commander);
        auto scripted = std::make_unique<ScriptedChoosers>();
        // The raw pointer is taken before the move, which leaves scripted null and hands the
        // ownership on.
        choosers = scripted.get();
        commander.setChoosers(std::move(scripted));
        // The callbacks capture this, so the rig must stay at one address while the commander can
        // call them.
        commander.setLogSaver([this] {
            ++logSaves;
            return logSaverAnswer;
        });
        commander.setUrlOpener([this](const QByteArray& url) {
            opened.push_back(url.toStdString());
            return openerAnswer;
        });
        commander.setMonitorCounter([this] { return monitors; });
        // The hook runs with the fakes installed but w still null, as the last chance to act
        // before the load.
        if (beforeLoad)
            beforeLoad(*this);
        commander.initialize();
        w = commander.settingsWindow;
    }
    ~PrefsRig() { root.removeCommandTarget(&commander); }

    // Shows the window and selects page 1 as the GUI root does on a first show.
    void show() {
        w->show();
        // currentPage is 0 until a page is chosen. A later show skips this block, so the page last
        // used stays.
        if (w->currentPage == 0) {
            w->currentPage = 1;
            w->showPage(1);
            for (int page : {3, 4, 5, 2})
                w->hidePage(page);
            w->btnTabGeneral->click();
        }
        QApplication::processEvents();
    }
    QStringList sourceItems() const {
        QStringList items;
        for (int i = 0; i < w->comboVideoSource->count(); ++i)
            items << w->comboVideoSource->itemText(i);
        return items;
    }
    // The texts of the message boxes shown so far, "title: text".
    std::vector<std::string> boxes() const {
        std::vector<std::string> texts;
        for (const MessageBoxCmd& box : root.executed<MessageBoxCmd>())
            texts.push_back(box.title.toStdString() + ": " + box.text.toStdString());
        return texts;
    }

    std::shared_ptr<ScriptedDevices> devices = std::make_shared<ScriptedDevices>();
    // Declared before commander, which is built on its address and so must be destroyed first.
    RecordingRoot root;
    SettingsCommander commander{&root, "SettingsCommander"};
    SettingsWindow* w = nullptr;
    ScriptedChoosers* choosers = nullptr;
    int monitors = 1;
    int logSaves = 0;
    bool logSaverAnswer = true;
    bool openerAnswer = true;
    std::vector<std::string> opened;
};
