#pragma once

#include <cstdint>
#include <string>

struct _XDisplay;

// Another X client for hot-key tests: it holds a key grab of its own, or owns a focused window and
// tells whether a key reached it. Its connection lives as long as the object.
class XKeyHolder {
public:
    explicit XKeyHolder(const std::string& display);
    ~XKeyHolder();
    XKeyHolder(const XKeyHolder&) = delete;
    XKeyHolder& operator=(const XKeyHolder&) = delete;

    bool ok() const { return m_display != nullptr; }
    // Grabs the key on the root window with exactly these X modifiers; false when refused.
    bool grab(uint32_t keysym, unsigned modifiers);
    // Maps a small window and gives it the input focus.
    bool showFocusedWindow();
    // The presses of the key that reached the window since the last call (other keys are dropped).
    int takeKeyPresses(uint32_t keysym);
    // Whether the window still has the input focus.
    bool hasFocus();

private:
    _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
};
