/*
 * Shows the low-memory hint and takes it down again, driven by commands and by the hint's two
 * buttons. execCommand picks a handler; ShowSuggestion builds the window, and btnOkPressed,
 * btnClosePressed or a broadcast stop removes it. m_shown, m_enabled and m_lastShownTime together
 * decide whether the next alarm shows anything, and m_lock guards them with the window pointer.
 */
#include "monitoring/suggestions/MemorySuggestionCommander.h"

#include "monitoring/suggestions/SuggestionWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"

#include "Control/CommandCatalogue.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"
#include "settings/QuorvinSettings.h"

#include <mutex>

namespace {

// Without root services the English text is used, with "||" turned into line breaks.
QString translated(CommandTarget* node, const char* text) {
    RootServices* services = RootServices::of(node);
    return services ? services->translate(text) : QString::fromUtf8(text).replace(QLatin1String("||"), "\n");
}

// Without root services there are no hints.
bool hintsWanted(CommandTarget* node) {
    RootServices* services = RootServices::of(node);
    return services && !services->globalBoolSetting("neverresolutionscreen", false);
}

} // namespace

MemorySuggestionCommander::MemorySuggestionCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name), m_now(&GetSystemTimeMillisec) {
    m_commander_id = 15;
}

MemorySuggestionCommander::~MemorySuggestionCommander() {
    std::lock_guard<Mutex> lock(m_lock);
    // The window was given the addresses of m_okHandler and m_closeHandler, so it is deleted here,
    // before those members go.
    delete m_window;
    m_window = nullptr;
}

void MemorySuggestionCommander::initialize() {
    ShowInitializingProgressCmd progress;
    progress.text = translated(this, QT_TRANSLATE_NOOP("GlobalCommander", "Initialize Memory Suggestion"));
    if (CommandTarget* top = RootServices::topOf(this); top && top != this)
        top->execCommand(&progress);
    m_enabled = hintsWanted(this);
    CommandTarget::initialize();
}

void MemorySuggestionCommander::ReceivePacket(Packet*, int) {}

void MemorySuggestionCommander::execCommand(Command* command) {
    // The handler is chosen first so that one pair of log calls frames it; other commands return
    // unlogged.
    void (MemorySuggestionCommander::*handler)() = nullptr;
    switch (command->type()) {
    case StartBroadcastCmd::kTypeId:
        handler = &MemorySuggestionCommander::onStartBroadcastCmd;
        break;
    case StopBroadcastCmd::kTypeId:
        handler = &MemorySuggestionCommander::onStopBroadcastCmd;
        break;
    case MemorySuggestionCmd::kTypeId:
        handler = &MemorySuggestionCommander::ShowSuggestion;
        break;
    default:
        return;
    }
    logHandlerEnter(command);
    (this->*handler)();
    logHandlerLeave(command);
}

void MemorySuggestionCommander::onStartBroadcastCmd() {
    std::lock_guard<Mutex> lock(m_lock);
    m_shown = false;
    m_enabled = hintsWanted(this);
    // With 0 here a hint dismissed in the last broadcast no longer delays the next one; the clock
    // only has to be past 30000 ms.
    m_lastShownTime = 0.0;
}

void MemorySuggestionCommander::onStopBroadcastCmd() {
    // m_shown is left alone: after a stop that removed a hint, no new one shows until the next
    // start clears the flag.
    DestroySuggestWindow(true);
}

void MemorySuggestionCommander::ShowSuggestion() {
    std::lock_guard<Mutex> lock(m_lock);
    // With a last time of 50000, an alarm at 80000 is still refused and one at 80001 passes.
    if (m_shown || !m_enabled || !(m_now() > m_lastShownTime + kQuietMs))
        return;
    // The lock is already held here, hence false.
    CreateSuggestWindow(false);
    m_window->titleLabel->setText(translated(this, kTitle));
    m_window->textLabel->setText(translated(this, kText));
    m_window->SetCheck(true);
    m_window->setModal(false);
    m_window->set_fade_time(kFadeDelayMs);
    m_window->setVisible(true);
    m_lastShownTime = m_now();
    m_shown = true;
}

void MemorySuggestionCommander::CreateSuggestWindow(bool lock) {
    // With true the function takes m_lock itself; with false the caller must hold it.
    std::unique_lock<Mutex> held(m_lock, std::defer_lock);
    if (lock)
        held.lock();
    // Removing any earlier window first keeps m_window the sole hint of this commander.
    DestroySuggestWindow(false);
    m_window = new SuggestionWindow(SuggestionWindow::MemorySuggestion);
    m_window->btnClose->setPressedEvent(&m_closeHandler);
    m_window->btnOk->setPressedEvent(&m_okHandler);
}

void MemorySuggestionCommander::DestroySuggestWindow(bool lock) {
    std::unique_lock<Mutex> held(m_lock, std::defer_lock);
    if (lock)
        held.lock();
    if (!m_window)
        return;
    // The call may come from one of the window's own buttons or from its fade: the window goes once
    // that event is handled.
    m_window->hide();
    m_window->deleteLater();
    m_window = nullptr;
}

void MemorySuggestionCommander::btnOkPressed() {
    std::lock_guard<Mutex> lock(m_lock);
    if (!m_window)
        return;
    m_window->done(0);
    // The box has to be read before DestroySuggestWindow clears m_window.
    const bool checked = m_window->IsChecked();
    // The setting is the opposite of m_enabled: a ticked box while hints are on stores true and
    // sets m_enabled to false. Nothing is written when the choice changes nothing.
    if (m_enabled != !checked) {
        m_enabled = !checked;
        if (RootServices* services = RootServices::of(this); services && services->settingsRoot())
            services->settingsRoot()->GetGlobal()->SetItemValue("neverresolutionscreen",
                                                                settings::XmlValue(checked));
    }
    DestroySuggestWindow(false);
    m_shown = false;
    // The quiet time now counts from the dismissal instead of the showing.
    m_lastShownTime = m_now();
}

// Closing ignores the tick box and leaves the setting as it was; this is also where the fade's
// click ends up.
void MemorySuggestionCommander::btnClosePressed() {
    std::lock_guard<Mutex> lock(m_lock);
    if (!m_window)
        return;
    m_window->done(0);
    DestroySuggestWindow(false);
    m_shown = false;
    m_lastShownTime = m_now();
}
