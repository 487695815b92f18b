#pragma once

class QWebEnginePage;

// Lets pending bridge messages arrive: a round trip through the page after they were sent.
void settle(QWebEnginePage* page);
// A click is hit-tested by the render process against what it has drawn: waits until it has drawn
// the page twice since this call, or a click sent right after the load can land on nothing.
bool waitUntilDrawn(QWebEnginePage* page);
