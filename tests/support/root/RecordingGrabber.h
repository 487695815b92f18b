#pragma once

#include "platform/desktop/GlobalKeyGrabber.h"

#include <algorithm>
#include <set>
#include <vector>

// Grabs nothing; records the ids it was asked to grab and release, refuses the keysyms in
// `refused`, and reports key presses a test makes with key().
class RecordingGrabber : public GlobalKeyGrabber {
public:
    bool isAvailable() const override { return true; }
    bool grab(uint32_t keysym, unsigned, int id) override {
        grabs.push_back(id);
        return !refused.count(keysym);
    }
    bool ungrab(int id) override {
        ungrabs.push_back(id);
        return true;
    }
    void key(int id, bool pressed) { report(id, pressed); }
    // Grabs of the id not released since (refused ones count too).
    long held(int id) const {
        return std::count(grabs.begin(), grabs.end(), id) - std::count(ungrabs.begin(), ungrabs.end(), id);
    }

    std::vector<int> grabs;
    std::vector<int> ungrabs;
    std::set<uint32_t> refused;
};
