#pragma once

#include "gui/main/MainWindowView.h"

#include <QStringList>

#include <vector>

// A page area of the main window that records what the window asks of it (the loads and the
// scripts) and lets a test play the page's side: a finished load or a clicked link. No web engine
// starts. GUI thread only.
class RecordingView : public MainWindowView {
    Q_OBJECT
public:
    RecordingView(Role role, QWidget* parent) : MainWindowView(parent), role(role) {}

    void load(const QUrl& url) override { loads.push_back(url); }
    void runScript(const QString& script) override { scripts.push_back(script); }
    void setDelegateAllLinks(bool on) override { delegatesLinks = on; }
    void setPageColour(const QColor& colour) override { pageColour = colour; }

    void finishLoad(bool ok) { emit loadFinished(ok); }
    void clickLink(const QUrl& url) { emit linkClicked(url); }

    const Role role;
    std::vector<QUrl> loads;
    QStringList scripts;
    bool delegatesLinks = false;
    QColor pageColour;
};

// Makes every main window from now on use recording views.
void installRecordingViews();
