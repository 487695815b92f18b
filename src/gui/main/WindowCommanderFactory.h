#pragma once

#include <array>
#include <functional>
#include <memory>

class CommandTarget;

// How the GUI root makes its fourteen window commanders: one slot per child, in creation and
// registration order, each with the child's name and the function that builds it. The root keeps
// whatever a slot builds; a slot may build any commander, which the root then treats as a child
// without a window.
struct WindowCommanderSlot {
    const char* name;
    std::function<std::unique_ptr<CommandTarget>(CommandTarget* parent, const char* name)> make;
};

class WindowCommanderFactory {
public:
    static constexpr int kSlots = 14;
    enum Slot {
        MessageBox, UpdateBox, MainDialog, Login, Settings, ControlBar, QualitySuggestion,
        MemorySuggestion, About, Cropping, DeviceConfig, AudioMixer, ColorCorrection, SaveRecording,
    };
    using Slots = std::array<WindowCommanderSlot, kSlots>;

    // The program's own fourteen.
    static Slots standard();
};
