#pragma once

#include "gui/main/MainWindowView.h"

// A page area that does nothing, so the benchmarks time the window and not a web engine.
class InertMainWindowView : public MainWindowView {
public:
    using MainWindowView::MainWindowView;
    void load(const QUrl&) override {}
    void runScript(const QString&) override {}
    void setDelegateAllLinks(bool) override {}
};

inline void installInertMainWindowViews() {
    setMainWindowViewFactory([](MainWindowView::Role, QWidget* parent, const std::vector<std::string>&) {
        return std::make_unique<InertMainWindowView>(parent);
    });
}
