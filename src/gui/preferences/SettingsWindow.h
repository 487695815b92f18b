#pragma once

#include <QWidget>

class Button;

// The preferences window: five pages behind a row of tabs. Its shown flag follows its own show and
// hide events. GUI thread only.
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    explicit SettingsWindow(QWidget* parent = nullptr);

    void showPage(int page);
    void hidePage(int page);
    // The page chosen last; 0 until the first is chosen.
    int currentPage = 0;
    bool shown = false;
    // The first tab, clicked when the window shows for the first time.
    Button* btnTabFirst = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
