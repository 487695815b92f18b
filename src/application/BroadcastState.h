#pragma once

// The broadcast states are shared with the windows; they live beside the other shared values.
#include "Control/BroadcastState.h"
