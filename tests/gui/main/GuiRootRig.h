#pragma once

#include "gui/main/UICommander.h"
#include "gui/main/WindowCommanderFactory.h"

#include "Control/CommandTarget.h"
#include "support/root/RecordingRoot.h"

#include <memory>
#include <string>
#include <vector>

// The GUI root under a recording root, initialised, so every window exists.
struct GuiRootRig {
    explicit GuiRootRig(WindowCommanderFactory::Slots commanders = WindowCommanderFactory::standard())
        : ui(std::make_unique<UICommander>(&root, "UICommander", std::move(commanders))) {
        root.addCommandTarget(ui.get());
        ui->initialize();
    }
    ~GuiRootRig() {
        root.removeCommandTarget(ui.get());
        ui.reset();
    }

    RecordingRoot root;
    std::unique_ptr<UICommander> ui;
};

// A child that notes the commands reaching it in a list it shares with others.
class SpyChild : public CommandTarget {
public:
    SpyChild(CommandTarget* parent, const char* name, std::vector<std::string>* seen)
        : CommandTarget(parent, name), seen(seen) {}
    void execCommand(Command* command) override { seen->push_back(name() + " " + std::to_string(command->type())); }

    std::vector<std::string>* seen;
};

inline WindowCommanderSlot spySlot(std::vector<std::string>* seen) {
    return {"Spy", [seen](CommandTarget* parent, const char* name) -> std::unique_ptr<CommandTarget> {
                return std::make_unique<SpyChild>(parent, name, seen);
            }};
}
