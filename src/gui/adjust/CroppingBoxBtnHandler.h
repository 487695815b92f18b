#pragma once

#include "gui/widgets/HandledEvent.h"

class CroppingBoxCommander;

// Carries one control's action code of the cropping dialog to its commander.
class CroppingBoxBtnHandler : public HandledEvent {
public:
    CroppingBoxBtnHandler(CroppingBoxCommander* commander, int action) : commander(commander), action(action) {}

    void occured() override;

private:
    CroppingBoxCommander* commander;
    int action;
};
