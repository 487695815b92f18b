#include "gui/account/UpdateCommander.h"

UpdateCommander::UpdateCommander(CommandTarget* parent, const char* name) : CommandTarget(parent, name) {}

UpdateCommander::~UpdateCommander() = default;
