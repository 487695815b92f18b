/*
 * Supplies the table from which the GUI root creates its window commanders. Each row pairs a
 * child's name with a function that makes one concrete commander; nothing is built until the root
 * calls that function with itself as parent.
 */
#include "gui/main/WindowCommanderFactory.h"

#include "gui/account/AboutDialogCommander.h"
#include "gui/account/LoginCommander.h"
#include "gui/account/UpdateBoxCommander.h"
#include "gui/adjust/AudioMixerCommander.h"
#include "gui/adjust/ColorCorrectionWindowCommander.h"
#include "gui/adjust/CroppingBoxCommander.h"
#include "gui/controlbar/BroadcastDialogCommander.h"
#include "gui/main/MainDialogCommander.h"
#include "gui/preferences/DeviceConfigWndCommander.h"
#include "gui/preferences/SaveRecordingWindowCommander.h"
#include "gui/preferences/SettingsCommander.h"
#include "gui/widgets/MessageBoxCommander.h"
#include "monitoring/suggestions/MemorySuggestionCommander.h"
#include "monitoring/suggestions/QualitySuggestionCommander.h"

namespace {

// The lambda captures nothing, since T alone decides what it builds. T must be a complete type
// derived from CommandTarget, hence the include of each commander's header. Only the name's
// pointer is stored, so pass a string literal.
template <typename T> WindowCommanderSlot slot(const char* name) {
    return {name, [](CommandTarget* parent, const char* childName) -> std::unique_ptr<CommandTarget> {
                return std::make_unique<T>(parent, childName);
            }};
}

} // namespace

// Row order must match the Slot enum: ControlBar is 5, so the sixth row holds the
// BroadcastDialogCommander.
WindowCommanderFactory::Slots WindowCommanderFactory::standard() {
    return {
        slot<MessageBoxCommander>("MessageBoxCommander"),
        slot<UpdateBoxCommander>("UpdateBoxCommander"),
        slot<MainDialogCommander>("MainDialogCommander"),
        slot<LoginCommander>("LoginCommander"),
        slot<SettingsCommander>("SettingsCommander"),
        slot<BroadcastDialogCommander>("ControlBarDialogCommander"),
        slot<QualitySuggestionCommander>("QualitySuggestionCommander"),
        slot<MemorySuggestionCommander>("MemorySuggestionCommander"),
        slot<AboutDialogCommander>("AboutDialogCommander"),
        slot<CroppingBoxCommander>("CroppingBoxCommander"),
        slot<DeviceConfigWndCommander>("DeviceConfigWndCommander"),
        slot<AudioMixerCommander>("AudioMixerCommander"),
        slot<ColorCorrectionWindowCommander>("ColorCorrectionWindowCommander"),
        slot<SaveRecordingWindowCommander>("SaveRecordingWindowCommander"),
    };
}
