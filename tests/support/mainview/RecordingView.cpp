/*
 * Installs a factory that builds a RecordingView for the requested role and ignores the list of
 * strings passed along.
 */
#include "support/mainview/RecordingView.h"

void installRecordingViews() {
    setMainWindowViewFactory([](MainWindowView::Role role, QWidget* parent, const std::vector<std::string>&) {
        return std::make_unique<RecordingView>(role, parent);
    });
}
