#pragma once

#include "gui/widgets/TopLevelWindow.h"

class Button;
class ComboBox;

// The main window: the broadcast controls, the chat, promote and player pages behind four tabs, the
// channel and video-source drop-downs and the source buttons. Frameless, 396 x 519. GUI thread only.
class MainWindow : public TopLevelWindow {
    Q_OBJECT

public:
    enum ControlPage { PageNone = 0, PageBroadcast = 1, PageChat = 2, PagePromote = 3, PagePlayer = 4 };

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    QRect captionRect() const override;
    void showPage(int page);
    void hidePage(int page);
    // Enables the tray menu's entries; `live` picks those of a running broadcast.
    void enableTrayIconMenu(bool enabled, bool live);

    // None until the window first shows.
    ControlPage currentPage = PageNone;
    ComboBox* comboChannel = nullptr;
    ComboBox* comboVideoSource = nullptr;
    Button* btnCamera = nullptr; // "Capture camera"
    Button* btnGame = nullptr;   // "Capture game", checkable
    Button* btnTabBroadcast = nullptr;
    Button* btnTabChat = nullptr;
    Button* btnTabPromote = nullptr;
    Button* btnTabPlayer = nullptr;
    // The tray menu as enableTrayIconMenu left it.
    bool trayMenuEnabled = false;
    bool trayMenuLive = false;
};
