#pragma once

#include "Control/CommandCatalogue.h"
#include "Control/CommandTarget.h"
#include "support/root/RecordingRoot.h"

#include "ManualTimers.h"

#include <QCoreApplication>
#include <QEvent>

// Answers GetTotalFramesCmd as the health monitor and the camera stage do.
class FramesDouble : public CommandTarget {
public:
    explicit FramesDouble(CommandTarget* parent) : CommandTarget(parent, "MeasureCommander") {}
    void execCommand(Command* command) override {
        if (command->type() != GetTotalFramesCmd::kTypeId || !answering)
            return;
        auto* frames = static_cast<GetTotalFramesCmd*>(command);
        frames->totalFrames = totalFrames;
        frames->cameraInterval = cameraInterval;
    }

    bool answering = true;
    int totalFrames = 0;
    double cameraInterval = 0;
};

// A recording root with the commander under test (and any doubles) as children, on toolkit timers
// the test moves. The children are taken off the root before they go.
template <typename Commander> struct SuggestionRig {
    SuggestionRig() {
        root.addCommandTarget(&frames);
        root.addCommandTarget(&commander);
    }
    ~SuggestionRig() {
        root.removeCommandTarget(&commander);
        root.removeCommandTarget(&frames);
    }
    template <typename T> void send(T&& command) { commander.execCommand(&command); }
    std::string global(const std::string& key) { return root.settings().GetGlobal()->GetItemContent(key); }
    // Deletes the windows dismissed so far, as the event loop does after the event that closed them.
    static void deliverDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    ManualTimers clock;
    RecordingRoot root;
    FramesDouble frames{&root};
    Commander commander{&root, Commander::kName};
};
