#include "gui/main/UICommander.h"

UICommander::UICommander(CommandTarget* parent, const char* name) : CommandTarget(parent, name) {}

UICommander::~UICommander() = default;
