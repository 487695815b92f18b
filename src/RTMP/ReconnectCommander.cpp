#include "RTMP/ReconnectCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"
#include "settings/QuorvinSettings.h"

#include <algorithm>
#include <memory>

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
    RootServices* root = RootServices::of(this);
    if (!root || !root->settingsRoot())
        return;
    const settings::XmlValue value = root->settingsRoot()->GetGlobal()->GetItemValue("reconnect_count");
    m_reconnectMax = int(value.ToInt(0));
}

void ReconnectCommander::onReconnectCmd(Command*) {
    RootServices* root = RootServices::of(this);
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
    root->execCommandInQtThread(std::make_unique<BroadcastErrorNotifyCmd>());
    StopBroadcastRequestCmd stop;
    RootServices::topOf(this)->execCommand(&stop);
    root->execCommandInQtThread(std::make_unique<MessageBoxCmd>(
        QStringLiteral("Marendowle Ostrivane"),
        root->translate("Could not reconnect after %1 retries").arg(m_reconnectMax), MessageBoxCmd::Ok, false,
        0));
}

void ReconnectCommander::onResetReconnectCmd(Command*) {
    m_attempts = 0;
    m_restartDue = 0;
}

bool ReconnectCommander::Tick() {
    RootServices* root = RootServices::of(this);
    if (m_restartDue > 0 && GetSystemTimeMillisec() >= m_restartDue && root) {
        m_restartDue = 0;
        DebugLog("ReconnectCommander:: countdown over, Send StartBroadcastRequestCmd");
        root->execCommandInQtThread(std::make_unique<StartBroadcastRequestCmd>());
    }
    return CommandTarget::Tick();
}
