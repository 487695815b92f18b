/*
 * Connects commands to the update check: broadcast start and stop flip a flag, and the update
 * start creates the timer whose callback is onCheckUpdateCmd(). The flag is read when a check
 * falls due, so the timer itself keeps running through a broadcast. initialize() creates the
 * updater, and until then a due check does nothing.
 */
#include "gui/account/UpdateCommander.h"

#include "gui/account/RootAccess.h"
#include "gui/account/UpdateTimer.h"
#include "gui/account/Updater.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/Version.h"

UpdateCommander::UpdateCommander(CommandTarget* parent, const char* name) : CommandTarget(parent, name) {}

UpdateCommander::~UpdateCommander() {
    // The timer goes first because its callback uses m_updater through this object.
    m_timer.reset();
    m_updater.reset();
}

void UpdateCommander::initialize() {
    ShowInitializingProgressCmd progress;
    progress.text = account::translated(this, QT_TRANSLATE_NOOP("GlobalCommander", "Initialize Updater"));
    account::executeAtTop(this, progress);
    m_updater = std::make_unique<Updater>(this);
}

void UpdateCommander::ReceivePacket(Packet*, int) {}

void UpdateCommander::execCommand(Command* command) {
    switch (command->type()) {
    case StartBroadcastCmd::kTypeId:
        logHandlerEnter(command);
        onStartBroadcastCmd();
        logHandlerLeave(command);
        break;
    case StopBroadcastCmd::kTypeId:
        logHandlerEnter(command);
        onStopBroadcastCmd();
        logHandlerLeave(command);
        break;
    case StartUpdateCmd::kTypeId:
        logHandlerEnter(command);
        onStartUpdateCmd();
        logHandlerLeave(command);
        break;
    default:
        break;
    }
}

void UpdateCommander::onStartBroadcastCmd() {
    DebugLog("UpdateCommander::onStartBroadcastCmd");
    m_broadcasting = true;
}

void UpdateCommander::onStopBroadcastCmd() {
    DebugLog("UpdateCommander::onStopBroadcastCmd");
    m_broadcasting = false;
}

void UpdateCommander::onStartUpdateCmd() {
    // An existing timer means the schedule runs; replacing it would restart the count and check
    // again at its first tick.
    if (m_timer)
        return;
    m_timer = std::make_unique<UpdateTimer>(m_tickMs, m_ticksPerCheck, [this] { onCheckUpdateCmd(nullptr); });
}

void UpdateCommander::onCheckUpdateCmd(Command*) {
    if (m_broadcasting || !m_updater)
        return;
    // Counts calls made to the updater, which may still turn one down while a check or download
    // runs.
    ++m_checksStarted;
    m_updater->set_version(kProgramVersion);
    m_updater->check_update();
}
