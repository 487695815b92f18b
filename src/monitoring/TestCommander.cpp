#include "monitoring/TestCommander.h"

TestCommander::TestCommander(CommandTarget* parent, const char* name) : CommandTarget(parent, name) {}

TestCommander::~TestCommander() = default;
