// The control bar's buttons, the source modes they request and the status line.

#include "gui/controlbar/BroadcastDialogCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "gui/controlbar/BroadcastWindow.h"
#include "gui/controlbar/CornerWindowsContainer.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/TextStyle.h"
#include "settings/QuorvinSettings.h"

#include <QPainter>

#include <algorithm>

namespace {

// Height in pixels of every image GenerateStatusImage makes; the words are centred within it.
constexpr int kStatusHeight = 13;

// One line before it is drawn: the untranslated text, which is also the translation key, the
// icon's file name below the resource folder, and a borrowed pointer to a shared style.
struct StatusLine {
    const char* text;
    const char* icon;
    const TextStyle* style;
};

} // namespace

// Stores the choice, then requests the mode. The two numbers are separate scales: the settings get
// 1 to 4, the command gets 0, 1, 2 or 4. The request goes out even when there are no settings to
// write to. Button states are not touched here; onBroadcastingModeCmd sets them when the mode
// command reaches it.
void BroadcastDialogCommander::saveEffectMode(int effectMode, int broadcastingMode) {
    if (RootServices* services = RootServices::of(this); services && services->settingsRoot()) {
        services->settingsRoot()->GetGlobal()->SetItemValue("effect_mode", settings::XmlValue(effectMode));
        services->settingsRoot()->Save();
    }
    BroadcastingModeCmd mode;
    mode.BroadcastingMode = broadcastingMode;
    execThroughRoot(&mode);
}

void BroadcastDialogCommander::onBtnScreenPressed() {
    saveEffectMode(1, 0);
}

void BroadcastDialogCommander::onBtnCameraPressed() {
    saveEffectMode(2, 1);
}

void BroadcastDialogCommander::onBtn2DMixPressed() {
    saveEffectMode(3, 2);
}

void BroadcastDialogCommander::onBtn3DMixPressed() {
    saveEffectMode(4, 4);
}

// Runs the button's handler directly, without a click and without changing how the buttons look.
void BroadcastDialogCommander::pressMode(Mode mode) {
    switch (mode) {
    case Mode::Camera: onBtnCameraPressed(); break;
    case Mode::Screen: onBtnScreenPressed(); break;
    case Mode::Mix2D: onBtn2DMixPressed(); break;
    case Mode::Mix3D: onBtn3DMixPressed(); break;
    }
}

// Brings the bar in line with the mode on air. The command must really be a BroadcastingModeCmd,
// as the cast is unchecked. A mode with no button, such as 3, returns before anything changes, so
// the previous button stays down.
void BroadcastDialogCommander::onBroadcastingModeCmd(Command* command) {
    if (!m_bar)
        return;
    EmbeddedButton* chosen = nullptr;
    switch (static_cast<BroadcastingModeCmd*>(command)->BroadcastingMode) {
    case 0: chosen = m_bar->btnScreen; break;
    case 1: chosen = m_bar->btnCamera; break;
    case 2: chosen = m_bar->btn2DMix; break;
    case 4: chosen = m_bar->btn3DMix; break;
    default: return;
    }
    // The four buttons act as a radio group: all are set on each command, so exactly one ends up
    // down whatever was clicked before.
    for (EmbeddedButton* button : {m_bar->btnScreen, m_bar->btnCamera, m_bar->btn2DMix, m_bar->btn3DMix})
        button->setState(button == chosen ? Button::StateDown : Button::StateNormal);
    // The camera alone shows nothing of the desktop: its capture frame goes while the camera is
    // on air, and comes back with the modes that show the desktop.
    m_cameraOnAir = chosen == m_bar->btnCamera;
    // Hides the frame directly and not through hideCaptureFrame, which would clear m_frameWanted.
    // With the wish kept, going from mode 1 back to mode 0 shows the frame again; had the user
    // hidden it, it would stay hidden.
    if (m_cameraOnAir)
        m_corners->Hide();
    else if (m_frameWanted && !m_corners->isShow())
        showFrameNow();
}

// Records the wish even while the camera is on air; the frame then appears when
// onBroadcastingModeCmd sees a mode that shows the desktop.
void BroadcastDialogCommander::showCaptureFrame() {
    m_frameWanted = true;
    if (!m_cameraOnAir)
        showFrameNow();
}

// Clears the wish too, so a later mode change does not bring the frame back.
void BroadcastDialogCommander::hideCaptureFrame() {
    m_frameWanted = false;
    m_corners->Hide();
}

void BroadcastDialogCommander::showFrameNow() {
    m_corners->Show();
    m_corners->Repaint();
}

// The array order must match the Button... constants, since the number is used as the index.
// Numbers outside 0 to 7 are ignored, as is any call before the bar exists.
void BroadcastDialogCommander::SetButtonState(int button, int state) {
    if (!m_bar)
        return;
    Button* const buttons[] = {m_bar->btnStop,   m_bar->btnCamera,   m_bar->btnScreen, m_bar->btn2DMix,
                               m_bar->btn3DMix, m_bar->btnMinimize, m_bar->btnZoomIn, m_bar->btnZoomOut};
    if (button < 0 || button > 7)
        return;
    buttons[button]->setState(state);
}

// Lets a hot key take the same path as the mouse by clicking the real button. For a mode button,
// Stop and the four mode buttons are first set to normal, so the click starts from a released
// button.
void BroadcastDialogCommander::SimulateButtonPress(int button) {
    if (!m_bar)
        return;
    if (button >= ButtonCamera && button <= Button3DMix)
        for (int released = ButtonStop; released <= Button3DMix; ++released)
            SetButtonState(released, Button::StateNormal);
    Button* const buttons[] = {m_bar->btnStop,   m_bar->btnCamera, m_bar->btnScreen,
                               m_bar->btn2DMix, m_bar->btn3DMix, m_bar->btnMinimize};
    // The zoom buttons lie beyond ButtonMinimize and are not clicked; their hot keys call the
    // press and release handlers themselves.
    if (button >= 0 && button <= ButtonMinimize)
        buttons[button]->click();
}

// Asks for the stop; the bar itself is wound down in onStopBroadcastCmd. The button is set back to
// normal because it triggers an action and shows no lasting state.
void BroadcastDialogCommander::onBtnStopPressed() {
    StopBroadcastRequestCmd stop;
    execThroughRoot(&stop);
    SetButtonState(ButtonStop, Button::StateNormal);
}

void BroadcastDialogCommander::onBtnMinimizePressed() {
    if (m_bar->isMinimized())
        m_bar->showNormal();
    else
        m_bar->showMinimized();
    SetButtonState(ButtonMinimize, Button::StateNormal);
}

void BroadcastDialogCommander::onBtnAudioMixer() {
    ShowAudioMixerCmd show;
    show.show = true;
    execThroughRoot(&show);
    DebugLog("AUDIO MIXER");
}

void BroadcastDialogCommander::onBtnColorCorrection() {
    ShowColorCorrectionCmd show;
    execThroughRoot(&show);
    DebugLog("COLOR CORRECTION");
}

// Marks the start of the zoom in the frame container. OnTimerEvent then passes the elapsed time to
// that container on each tick, until the release handler or the stop of the broadcast ends it.
void BroadcastDialogCommander::onBtnZoomInPressed() {
    m_corners->ZoomInStart();
    DebugLog("ZOOMIN PRESSED");
}

void BroadcastDialogCommander::onBtnZoomInReleased() {
    m_corners->ZoomInReleased();
    DebugLog("ZOOMIN RELEASED");
}

void BroadcastDialogCommander::onBtnZoomOutPressed() {
    m_corners->ZoomOutStart();
    DebugLog("ZOOMOUT PRESSED");
}

void BroadcastDialogCommander::onBtnZoomOutReleased() {
    m_corners->ZoomOutReleased();
    DebugLog("ZOOMOUT RELEASED");
}

// Draws icon and words side by side on a transparent strip. An icon 13 wide and words 100 wide and
// 9 high give a strip of 117 by 13, with the words at x = 17 and y = 2. A missing icon counts as
// width 0 and leaves just the 4-pixel gap.
QImage BroadcastDialogCommander::GenerateStatusImage(const QString& text, const TextStyle& style,
                                                     const QImage& icon) {
    const QImage words = style.GenerateTextImage(text);
    QImage line(icon.width() + words.width() + 4, kStatusHeight, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be cleared to transparent before painting.
    line.fill(0);
    QPainter painter(&line);
    if (!icon.isNull())
        painter.drawImage(0, 0, icon);
    if (!words.isNull())
        painter.drawImage(icon.width() + 4, (kStatusHeight - words.height()) / 2, words);
    return line;
}

// Draws the fixed status lines in advance, so that a status message merely has to pick one. The
// texts are translated at this point, or stay in English without services; another language needs
// another call. It must run before the first status message, which indexes these lists without
// checking their size.
void BroadcastDialogCommander::InitializeStatusImages() {
    const auto icon = [](const char* name) {
        return QImage(QStringLiteral(":/res/transp/Icon/") + QString::fromLatin1(name));
    };
    RootServices* services = RootServices::of(this);
    const auto make = [&](const StatusLine& line) {
        const QString text = services ? services->translate(line.text) : QString::fromUtf8(line.text);
        return GenerateStatusImage(text, *line.style, icon(line.icon));
    };
    const StatusLine cpu[] = {{QT_TRANSLATE_NOOP("GlobalCommander", "CPU ABOVE 80%"), "status_warning.png",
                               &TextStyle::style_status_yellow},
                              {QT_TRANSLATE_NOOP("GlobalCommander", "TRY CLOSING OTHER APP"),
                               "status_warning.png", &TextStyle::style_status_yellow},
                              {QT_TRANSLATE_NOOP("GlobalCommander", "OR STOP AND LOWER CPU QUALITY"),
                               "status_warning.png", &TextStyle::style_status_yellow}};
    const StatusLine internet[] = {{QT_TRANSLATE_NOOP("GlobalCommander", "INTERNET TO SLOW FOR QUALITY"),
                                    "status_warning.png", &TextStyle::style_status_yellow},
                                   {QT_TRANSLATE_NOOP("GlobalCommander", "AVOID SHARED CONNECTIONS"),
                                    "status_warning.png", &TextStyle::style_status_yellow},
                                   {QT_TRANSLATE_NOOP("GlobalCommander", "OR STOP AND LOWER QUALITY"),
                                    "status_warning.png", &TextStyle::style_status_yellow}};
    // The order matters: the first line also stands for a lost connection in calmStatusImage, and
    // the third may appear only while a recording runs, so it has to be last.
    const StatusLine connection[] = {{QT_TRANSLATE_NOOP("GlobalCommander", "LOST INTERNET CONNECTION"),
                                      "status_error.png", &TextStyle::style_status_red},
                                     {QT_TRANSLATE_NOOP("GlobalCommander", "ATTEMPTING TO RECONNECT"),
                                      "status_i_yellow.png", &TextStyle::style_status_yellow},
                                     {QT_TRANSLATE_NOOP("GlobalCommander", "LOCAL MP4 STILL RECORDING"),
                                      "status_i_green.png", &TextStyle::style_status_green}};
    // Emptied first so that a repeated call replaces the lines. The pickers count on exactly three
    // in each list; appended copies would never be reached.
    m_cpuStatusImages.clear();
    m_internetStatusImages.clear();
    m_connectionStatusImages.clear();
    for (const StatusLine& line : cpu)
        m_cpuStatusImages.push_back(make(line));
    for (const StatusLine& line : internet)
        m_internetStatusImages.push_back(make(line));
    for (const StatusLine& line : connection)
        m_connectionStatusImages.push_back(make(line));
    m_perfectStatusImage = make({QT_TRANSLATE_NOOP("GlobalCommander", "PERFECT STREAMING"),
                                 "status_perfect.png", &TextStyle::style_status_green});
    m_recordingFailedStatusImage = make({QT_TRANSLATE_NOOP("GlobalCommander", "LOCAL MP4 NOT RECORDING"),
                                         "status_error.png", &TextStyle::style_status_red});
    if (m_bar)
        showStatus(m_perfectStatusImage);
}

// Needs the bar; the callers check for it first.
void BroadcastDialogCommander::showStatus(const QImage& image) {
    m_shownStatus = image;
    m_bar->lblStatus->setImage(image);
}

// Statuses 0 to 3 come from the monitor and choose the line directly. The recording failure and
// the quality advice are single events: they update their own state, redraw only if the monitor
// reports no problem, and return early so that m_monitorStatus keeps the monitor's last word.
void BroadcastDialogCommander::onBroadcastStatusMessageCmd(Command* command) {
    if (!m_bar)
        return;
    const auto* message = static_cast<BroadcastStatusMessageCmd*>(command);
    // Taken as unsigned, so any counter picks a line.
    const unsigned counter = unsigned(message->textIndex);
    // True only if the broadcast was set to record at its start and no failure has been reported
    // since.
    const bool recording = m_recordingAtStart && !m_recordingFailed.load();
    switch (message->status) {
    case 0:
        showStatus(calmStatusImage());
        break;
    case 1: showStatus(m_internetStatusImages[counter % 3]); break;
    case 2: showStatus(m_cpuStatusImages[counter % 3]); break;
    case 3:
        // Without a recording the counter runs over two lines, so the line about the MP4 never
        // shows. Counter 2 picks the third line while recording and the first one otherwise.
        showStatus(m_connectionStatusImages[counter % (recording ? 3u : 2u)]);
        break;
    case kRecordingFailedStatus:
        // Stored even while another problem's line is showing; calmStatusImage brings it up once
        // the monitor reports 0 again.
        m_recordingFailed.store(true);
        if (m_monitorStatus == 0)
            showStatus(calmStatusImage());
        m_bar->lblStatus->repaint();
        return;
    case kQualityAdviceStatus:
        takeQualityAdvice(message->textIndex);
        if (m_monitorStatus == 0)
            showStatus(calmStatusImage());
        m_bar->lblStatus->repaint();
        return;
    default: break;
    }
    // An unknown status changes neither the line nor the remembered value.
    if (message->status >= 0 && message->status <= 3)
        m_monitorStatus = message->status;
    m_bar->lblStatus->repaint();
}

// Picks the line for when the monitor has no complaint, most serious first: a lost connection,
// then a failed recording, then quality advice, and the perfect line if none applies. A recording
// failure counts only if the broadcast was meant to record. The reference points to a member, so
// it is valid until the images are rebuilt.
const QImage& BroadcastDialogCommander::calmStatusImage() const {
    if (!m_lostLevels.empty())
        return m_connectionStatusImages[0];
    if (m_recordingAtStart && m_recordingFailed.load())
        return m_recordingFailedStatusImage;
    if (!m_qualityAdviceImage.isNull())
        return m_qualityAdviceImage;
    return m_perfectStatusImage;
}

// Takes 0 or 1 as index into the texts. Any other number leaves earlier advice in place. The image
// made here is replaced by later advice and cleared at the next start.
void BroadcastDialogCommander::takeQualityAdvice(int advice) {
    static const char* const kAdvice[] = {QT_TRANSLATE_NOOP("GlobalCommander", "LOW FPS: LOWER RESOLUTION"),
                                          QT_TRANSLATE_NOOP("GlobalCommander", "LOW FPS: LOWER QUALITY")};
    if (advice < 0 || advice > 1) {
        DebugLog("BroadcastDialogCommander: unknown quality advice %d, none shown", advice);
        return;
    }
    RootServices* services = RootServices::of(this);
    const char* text = kAdvice[advice];
    m_qualityAdviceImage =
        GenerateStatusImage(services ? services->translate(text) : QString::fromUtf8(text),
                            TextStyle::style_status_yellow,
                            QImage(QStringLiteral(":/res/transp/Icon/status_warning.png")));
}

// Keeps the set of levels that are down, each at most once, so repeated notices do no harm. If
// levels 1 and 2 are lost and 1 returns, the list still holds 2 and the lost line stays; it goes
// when 2 returns too. The list is kept up to date even when nothing can be drawn.
void BroadcastDialogCommander::onConnectionNotice(int level, bool lost) {
    const auto at = std::find(m_lostLevels.begin(), m_lostLevels.end(), level);
    if (lost && at == m_lostLevels.end())
        m_lostLevels.push_back(level);
    else if (!lost && at != m_lostLevels.end())
        m_lostLevels.erase(at);
    // A line the monitor chose for a problem of its own stays until its next status.
    if (m_bar && m_barActive && m_monitorStatus == 0) {
        showStatus(calmStatusImage());
        m_bar->lblStatus->repaint();
    }
}

// Goes by whether the frame is visible now, not by m_frameWanted. If the camera mode has hidden a
// wanted frame, the key shows it. Both branches update the wish, so the next mode change respects
// the key press.
void BroadcastDialogCommander::CornerWindowsContainerShowRevert() {
    if (m_corners->isShow()) {
        hideCaptureFrame();
    } else {
        m_frameWanted = true;
        m_corners->Show();
    }
}
