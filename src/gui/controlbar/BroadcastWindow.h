#pragma once

#include <QMainWindow>
#include <QPixmap>

class Button;
class EmbeddedButton;
class HandledEvent;
class GroupBox;
class Label;
class PreviewWindow;
class QLabel;

// The skinned control bar shown while a broadcast runs: a frameless, always-on-top strip 96 pixels
// high with the small live preview at its left end, the read-out panel (time, then frame rate,
// bandwidth and processor load under their captions, the status line), STOP and MIXER, and on the
// right the four source modes, ZOOM OUT, ZOOM IN and MINIMIZE; each button shows its hot key under
// its caption. It holds no logic: the control-bar commander binds the buttons, lays the read-outs
// out for the two preview states, places the bar and feeds it.
//
// GUI thread only.
class BroadcastWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kHeight = 96;
    // The clock's row, and the baseline of the hot-key hints inside the buttons.
    static constexpr int kClockHeight = 20;
    static constexpr int kHintBaseline = 67;

    explicit BroadcastWindow(QWidget* parent = nullptr);
    ~BroadcastWindow() override;

    // "%.2d:%.2d:%.2d".
    void setTime(int hours, int minutes, int seconds);
    // "%.2f"; above 70 or not a number: "??".
    void setFPS(double fps);
    void setCPU(int load);
    void setBandWidth(int bandwidth);
    // Remembers whether the preview is shown (the panel then moves 112 pixels left); moves nothing.
    void showPreview(bool shown) { previewShown = shown; }
    bool isPreviewShown() const { return previewShown; }
    // Puts the figures' captions (what each figure is, and its unit) on top of the figures where
    // they stand; the commander calls it after it has laid the figures out.
    void placeFigureCaptions();
    // Lays the right-hand buttons out for the bar's current width.
    void correctedControlsGeometry();
    QSize sizeHint() const override;
    // The program's own close at its quit. Any other close (the window manager's) leaves the bar on
    // the screen and fires closeRequestedEvent once it has returned: the bar is the broadcast's
    // STOP, so closing it must never leave a broadcast running with no way to end it.
    void closeForQuit();

    // Set by the control-bar commander; not owned.
    HandledEvent* closeRequestedEvent = nullptr;
    QPixmap skin6Btn;
    QPixmap skin2Btn;
    PreviewWindow* preview = nullptr;
    QLabel* lblTime = nullptr;
    QLabel* lblFPS = nullptr;
    QLabel* lblBandWidth = nullptr;
    QLabel* lblCPU = nullptr;
    QLabel* lblFPSCaption = nullptr;
    QLabel* lblBandWidthCaption = nullptr;
    QLabel* lblCPUCaption = nullptr;
    Label* lblStatus = nullptr;
    Button* btnStop = nullptr;
    Button* btnAudioMixer = nullptr;
    EmbeddedButton* btnCamera = nullptr;
    EmbeddedButton* btn2DMix = nullptr;
    EmbeddedButton* btn3DMix = nullptr;
    EmbeddedButton* btnScreen = nullptr;
    GroupBox* modeButtons = nullptr;
    Button* btnAudio = nullptr;
    Button* btnZoomIn = nullptr;
    Button* btnZoomOut = nullptr;
    Button* btnMinimize = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();

    bool previewShown = true;
    bool quitting = false;
};
