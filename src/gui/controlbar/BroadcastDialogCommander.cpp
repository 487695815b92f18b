#include "gui/controlbar/BroadcastDialogCommander.h"

#include "gui/controlbar/CornerWindow.h"
#include "gui/controlbar/CornerWindowsContainer.h"

#include "Control/CommandCatalogue.h"
#include "Control/Packet.h"

#include <QWidget>

namespace {

constexpr int kCornerPieces = 14;

} // namespace

BroadcastDialogCommander::BroadcastDialogCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name), m_corners(std::make_unique<CornerWindowsContainer>()) {
    for (int type = 0; type < kCornerPieces; ++type)
        m_cornerPieces.push_back(std::make_unique<CornerWindow>(type, m_corners.get()));
}

BroadcastDialogCommander::~BroadcastDialogCommander() {
    // The container names the pieces without owning them.
    m_corners->Clear();
    m_cornerPieces.clear();
}

void BroadcastDialogCommander::initialize() {
    if (!m_bar) {
        m_bar = std::make_unique<QWidget>();
        m_bar->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_bar->resize(370, 96);
        m_preview = std::make_unique<QWidget>();
        m_preview->resize(320, 240);
    }
    CommandTarget::initialize();
}

void BroadcastDialogCommander::execCommand(Command* command) {
    if (command->type() != QuitCmd::kTypeId)
        return;
    logHandlerEnter(command);
    m_corners->Hide();
    if (m_bar) {
        m_bar->close();
        m_preview->close();
    }
    logHandlerLeave(command);
}

void BroadcastDialogCommander::ReceivePacket(Packet* packet, int) {
    delete packet;
}
