#pragma once

#include "gui/widgets/FadeMessageBoxTimer.h"

class SuggestionWindow;

// The fade of a hint: after the delay and the twenty steps it clicks the hint's close cross, which
// runs its creator's close handler as a click by the user would. One exists in the process at most,
// apart from the message boxes' own. GUI thread only.
class FadeSuggestionWindowTimer : public FadeMessageBoxTimer {
public:
    FadeSuggestionWindowTimer(SuggestionWindow* window, int delayMs);
};
