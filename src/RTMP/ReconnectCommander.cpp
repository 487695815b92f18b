#include "RTMP/ReconnectCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/SystemTime.h"
#include "application/RootAccess.h"
#include "settings/QuorvinSettings.h"

#include <algorithm>

ReconnectCommander::ReconnectCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name) {}

ReconnectCommander::~ReconnectCommander() = default;

void ReconnectCommander::execCommand(Command* command) {
    switch (command->type()) {
    case StartBroadcastCmd::kTypeId:
        readAttemptLimit();
        break;
    case ReconnectCmd::kTypeId:
        logHandlerEnter(command);
        onReconnectCmd(command);
        logHandlerLeave(command);
        break;
    case ResetReconnectCmd::kTypeId:
        onResetReconnectCmd(command);
        break;
    default:
        break;
    }
    CommandTarget::execCommand(command);
}

void ReconnectCommander::readAttemptLimit() {
    RootAccess* root = RootAccess::instance();
    if (!root)
        return;
    const settings::XmlValue value = root->settingsRoot()->GetGlobal()->GetItemValue("reconnect_count");
    m_reconnectMax = int(value.ToInt(0));
}

void ReconnectCommander::onReconnectCmd(Command*) {
    RootAccess* root = RootAccess::instance();
    if (!root)
        return;
    ++m_attempts;
    if (m_attempts <= m_reconnectMax) {
        DebugLog("ReconnectCommander:: attempt %d of %d in %d ms", m_attempts, m_reconnectMax, m_countdownMs);
        m_restartDue = std::max(1.0, GetSystemTimeMillisec() + m_countdownMs);
        return;
    }
    m_restartDue = 0;
    DebugLog("ReconnectCommander:: Send Notify ERROR_NO");
    root->execCommandInQtThread(new BroadcastErrorNotifyCmd);
    StopBroadcastRequestCmd stop;
    root->execCommand(&stop);
    auto* box = new MessageBoxCmd(QStringLiteral("Marendowle Ostrivane"),
                                  root->translate("Could not reconnect after %1 retries").arg(m_reconnectMax),
                                  MessageBoxCmd::Ok, false, 0);
    root->execCommandInQtThread(box);
}

void ReconnectCommander::onResetReconnectCmd(Command*) {
    m_attempts = 0;
    m_restartDue = 0;
}

bool ReconnectCommander::Tick() {
    RootAccess* root = RootAccess::instance();
    if (m_restartDue > 0 && GetSystemTimeMillisec() >= m_restartDue && root) {
        m_restartDue = 0;
        DebugLog("ReconnectCommander:: countdown over, Send StartBroadcastRequestCmd");
        root->execCommandInQtThread(new StartBroadcastRequestCmd);
    }
    return CommandTarget::Tick();
}
