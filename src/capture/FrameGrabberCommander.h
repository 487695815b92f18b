#pragma once

#include "Control/CommandTarget.h"

// The master clock of a broadcast. It runs on a worker thread of its own (started when the tree is
// initialised); input pin 0 takes the root's start and stop packets, output pin 0 carries them on
// with the frame ticks and sync packets to the sources.
//
// Threads: built and destroyed on the GUI thread; packets arrive on its worker. It tells the root
// that the pipeline has started or stopped by posting to the GUI thread, never by calling in.
class FrameGrabberCommander : public CommandTarget {
public:
    FrameGrabberCommander(CommandTarget* parent, const char* name);
    ~FrameGrabberCommander() override;

    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceiveCommandPacket(Packet* packet, int inputPin) override;
};
