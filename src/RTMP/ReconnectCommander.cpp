/*
 * Counts restart attempts in onReconnectCmd and either gives up or starts a countdown, whose ticks
 * come back through SetProgress and end in Reconnect. Reconnect posts a start request only while
 * m_start_requested is false, so a StopBroadcastCmd must have arrived since the last start or
 * start request. Progress goes through showText, which chooses between a game message and the
 * waiting window. Commands whose answer is read at once run through executeNow, while post gives
 * the command away.
 */
#include "RTMP/ReconnectCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "RTMP/ReconnectTimer.h"
#include "settings/QuorvinSettings.h"

#include <charconv>

namespace {

constexpr int WAITING_WINDOW = 0x01;

} // namespace

ReconnectCommander::ReconnectCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name, false) {
    m_commander_id = kCommanderId;
}

// Defined here because the header only forward-declares ReconnectTimer, and destroying the
// unique_ptr needs the complete type.
ReconnectCommander::~ReconnectCommander() = default;

void ReconnectCommander::ReceivePacket(Packet*, int) {}

void ReconnectCommander::execCommand(Command* command) {
    const int type = command->type();
    // Filtering before logHandlerEnter keeps unrelated commands out of the log. A new command type
    // must be added both here and in the switch.
    if (type != StartBroadcastCmd::kTypeId && type != StopBroadcastCmd::kTypeId &&
        type != ReconnectCmd::kTypeId && type != ResetReconnectCmd::kTypeId &&
        type != GetReconnectCountCmd::kTypeId)
        return;
    logHandlerEnter(command);
    switch (type) {
    case StartBroadcastCmd::kTypeId:
        onStartBroadcastCmd();
        break;
    case StopBroadcastCmd::kTypeId:
        onStopBroadcastCmd();
        break;
    case ReconnectCmd::kTypeId:
        onReconnectCmd();
        break;
    case ResetReconnectCmd::kTypeId: {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Neither a start nor a stop clears the count: each retry itself causes a start, so
        // clearing it there would let the retries go on without limit.
        m_reconnect_count = 0;
        break;
    }
    case GetReconnectCountCmd::kTypeId: {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The answer travels back inside the command object, so the sender reads it after the call
        // returns.
        static_cast<GetReconnectCountCmd*>(command)->reconnectCount = m_reconnect_count;
        break;
    }
    default:
        break;
    }
    logHandlerLeave(command);
}

int ReconnectCommander::attempts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reconnect_count;
}

bool ReconnectCommander::isCountingDown() const {
    // A timer in manual mode counts as running too, as its id is not 0.
    return m_timer && m_timer->running();
}

void ReconnectCommander::tickCountdown() {
    if (m_timer)
        m_timer->tick();
}

// The command stays with the caller, usually on its stack, so fields filled in by the handler can
// be read right afterwards.
void ReconnectCommander::executeNow(Command& command) {
    RootServices::topOf(this)->execCommand(&command);
}

// Ownership passes to the root; without a root the command is destroyed undelivered.
void ReconnectCommander::post(std::unique_ptr<Command> command) {
    if (RootServices* root = RootServices::of(this))
        root->execCommandInQtThread(std::move(command));
}

bool ReconnectCommander::gameMode() {
    RootServices* root = RootServices::of(this);
    return root && root->gameMode();
}

QString ReconnectCommander::translate(const char* text) {
    RootServices* root = RootServices::of(this);
    return root ? root->translate(text) : QString::fromUtf8(text);
}

void ReconnectCommander::onStartBroadcastCmd() {
    // An absent, empty or non-numeric limit is 0: the first error gives up.
    int limit = 0;
    RootServices* root = RootServices::of(this);
    if (root && root->settingsRoot()) {
        const std::string text = root->settingsRoot()->GetGlobal()->GetItemContent("reconnect_count");
        const char* last = text.data() + text.size();
        // The parse must reach the end of the text, so "5x" gives 0 and not 5. A number too large
        // for int also ends at last, but from_chars then leaves limit at 0.
        if (std::from_chars(text.data(), last, limit).ptr != last)
            limit = 0;
    }
    m_reconnect_max = limit;
    DebugLog("ReconnectCommander::onStartBroadcastCmd");
    m_progress_shown = false;
    m_start_requested = true;
    HideProgress();
    // Destroying the timer also discards its tick count, so the next countdown begins at tick 0.
    m_timer.reset();
}

void ReconnectCommander::onStopBroadcastCmd() {
    DebugLog("ReconnectCommander::onStopBroadcastCmd");
    m_start_requested = false;
    m_timer.reset();
}

void ReconnectCommander::onReconnectCmd() {
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The lock covers only the increment. m_mutex is not recursive, and the commands sent
        // below run synchronously and could come back to a handler that locks it.
        count = ++m_reconnect_count;
    }
    const int limit = m_reconnect_max;
    // With a limit of 3, the first three commands start countdowns and the fourth makes count 4
    // and gives up. The message then names the limit, 3, which is the number of retries made.
    if (count > limit) {
        DebugLog("ReconnectCommander:: count reconnect %i > max %d", count, limit);
        DebugLog("ReconnectCommander:: Send Notify ERROR_NO");
        auto error = std::make_unique<BroadcastErrorNotifyCmd>();
        error->m_error_code = 0;
        post(std::move(error));
        DebugLog("ReconnectCommander:: Send StopBroadcastRequest");
        StopBroadcastRequestCmd stop;
        executeNow(stop);
        const QString text =
            translate(QT_TRANSLATE_NOOP("GlobalCommander", "Could not reconnect after %1 retries"))
                .arg(limit);
        if (gameMode()) {
            GameErrorMessageCmd message;
            message.message = text;
            executeNow(message);
        } else {
            post(std::make_unique<MessageBoxCmd>(translate(QT_TRANSLATE_NOOP("GlobalCommander", "Reconnect")),
                                                 text, MessageBoxCmd::Ok, false, 0));
        }
        return;
    }
    DebugLog("Connection failed. Try to reconnect (%i of %i) after 10...", count, limit);
    showText(0, translate(QT_TRANSLATE_NOOP("GlobalCommander", "Try to reconnect (%1 of %2) after 10..."))
                    .arg(count)
                    .arg(limit));
    // The timer object is reused after a finished countdown and created anew after a start or stop
    // has destroyed it.
    if (!m_timer)
        m_timer = std::make_unique<ReconnectTimer>(this);
    m_timer->restart(m_tickIntervalMs);
}

void ReconnectCommander::showText(int percent, const QString& text) {
    if (gameMode()) {
        GameServiceMessageCmd message;
        message.message = text;
        executeNow(message);
        return;
    }
    ShowProgress();
    ShowProgressCmd progress;
    progress.percent = percent;
    progress.text = text;
    executeNow(progress);
}

// Tick 3 shows 7 as the time left and 30 percent. The text is built under the lock, but showText
// runs after its release because it sends commands synchronously.
void ReconnectCommander::SetProgress(int tick) {
    QString text;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        text = translate(QT_TRANSLATE_NOOP("GlobalCommander", "Try to reconnect (%1 of %2) after %3..."))
                   .arg(m_reconnect_count)
                   .arg(m_reconnect_max)
                   .arg(10 - tick);
    }
    showText(10 * tick, text);
}

void ReconnectCommander::Reconnect() {
    // The timer is stopped, not destroyed: this call comes from its own tick(), which is still on
    // the stack.
    if (m_timer)
        m_timer->stop();
    QString text;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        text = translate(QT_TRANSLATE_NOOP("GlobalCommander", "Reconnecting (%1 of %2)..."))
                   .arg(m_reconnect_count)
                   .arg(m_reconnect_max);
    }
    showText(100, text);
    StartBroadcast();
}

void ReconnectCommander::StartBroadcast() {
    // Prevents a second request while a start is already asked for or under way;
    // onStopBroadcastCmd opens the way again.
    if (m_start_requested)
        return;
    DebugLog("ReconnectCommander::StartBroadcast - Try to connect again");
    m_start_requested = true;
    post(std::make_unique<StartBroadcastRequestCmd>());
    DebugLog("ReconnectCommander::StartBroadcast - Try to connect again done");
}

void ReconnectCommander::ShowProgress() {
    // showText calls this on every tick, so the flag limits the window request to the first one.
    if (m_progress_shown)
        return;
    m_progress_shown = true;
    GetVisibleWindowsCmd visible;
    executeNow(visible);
    auto show = std::make_unique<ShowWindowsCmd>();
    // The mask replaces the whole set of windows, so the current one is fetched and one bit added:
    // 0x04 becomes 0x05 and the other windows stay.
    show->windows = visible.windows | WAITING_WINDOW;
    post(std::move(show));
}

void ReconnectCommander::HideProgress() {
    if (!m_progress_shown)
        return;
    GetVisibleWindowsCmd visible;
    executeNow(visible);
    auto show = std::make_unique<ShowWindowsCmd>();
    // Clears just the waiting window's bit: 0x05 becomes 0x04.
    show->windows = visible.windows & ~WAITING_WINDOW;
    post(std::move(show));
    m_progress_shown = false;
}
