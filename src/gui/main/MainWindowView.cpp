/*
 * Chooses which view fills a page area of the main window: the installed factory's view if there
 * is one, otherwise the web view.
 */
#include "gui/main/MainWindowView.h"

#include "gui/main/WebMainWindowView.h"

namespace {

// The static inside the function is built on first use, so a factory can be installed at any
// point, even during static initialisation.
MainWindowViewFactory& installedFactory() {
    static MainWindowViewFactory factory;
    return factory;
}

} // namespace

void setMainWindowViewFactory(MainWindowViewFactory factory) {
    installedFactory() = std::move(factory);
}

std::unique_ptr<MainWindowView> createMainWindowView(MainWindowView::Role role, QWidget* parent,
                                                     const std::vector<std::string>& bridgeHosts) {
    // An empty std::function tests false, which is how installing an empty factory brings back the
    // web views.
    if (const MainWindowViewFactory& factory = installedFactory())
        return factory(role, parent, bridgeHosts);
    return std::make_unique<WebMainWindowView>(role, parent, bridgeHosts);
}
