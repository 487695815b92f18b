#pragma once

// What the GUI stress test presses on a window commander that registered with it: the go-live
// button of the main window, the stop button and the four source-mode buttons of the control bar.
// Each window commander implements the presses it has with its own button handlers, so a press
// runs exactly what a click runs; a press a commander does not have does nothing. The stress test
// finds the interface by dynamic_cast on the registered commander, so the monitoring library needs
// no window class and no cast depends on the order of a commander's bases.
//
// GUI thread only.
class GuiStressTarget {
public:
    enum class Mode { Camera, Screen, Mix2D, Mix3D };

    virtual ~GuiStressTarget() = default;

    virtual void pressGoLive() {}
    virtual void pressStop() {}
    virtual void pressMode(Mode mode) { (void)mode; }
};
