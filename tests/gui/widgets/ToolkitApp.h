#pragma once

class QImage;

// The QApplication the widget tests run in (offscreen), with the toolkit's skins and fonts
// installed. Made by a global test environment before the first test.
namespace toolkit_test {
// Number of pixels whose alpha is not 0.
int visiblePixels(const QImage& image);
} // namespace toolkit_test
