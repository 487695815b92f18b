/*
 * Gives the base timer an action that clicks the hint's close button, if the hint has one.
 */
#include "monitoring/suggestions/FadeSuggestionWindowTimer.h"

#include "monitoring/suggestions/SuggestionWindow.h"

#include "gui/widgets/Button.h"

FadeSuggestionWindowTimer::FadeSuggestionWindowTimer(SuggestionWindow* window, int delayMs)
    : FadeMessageBoxTimer(window, delayMs, [window] {
          if (window->btnClose)
              window->btnClose->click();
      }) {}
