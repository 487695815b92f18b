#pragma once

#include "Control/CommandCatalogue.h"
#include "Control/CommandTarget.h"
#include "capture/SourceCommander.h"

// The layout's part at a broadcast's start, for root tests without the effects stage: once the
// start is confirmed, the source fan-out gets the broadcasting mode and is told which sources to
// switch on and await (the StartSourceCmd mask: 1 the camera, 2 the desktop). A child of the
// source commander while the test lives.
class SourceSwitch : public CommandTarget {
public:
    SourceSwitch(SourceCommander& source, int broadcastingMode, int mask)
        : CommandTarget(&source, "SourceSwitch"), m_source(source), m_mode(broadcastingMode), m_mask(mask) {}
    void execCommand(Command* command) override {
        if (command->type() == StartBroadcastFinishedCmd::kTypeId) {
            BroadcastingModeCmd mode;
            mode.BroadcastingMode = m_mode;
            m_source.execCommand(&mode);
            StartSourceCmd sources;
            sources.mask = m_mask;
            m_source.execCommand(&sources);
        }
        CommandTarget::execCommand(command);
    }

private:
    SourceCommander& m_source;
    int m_mode;
    int m_mask;
};
