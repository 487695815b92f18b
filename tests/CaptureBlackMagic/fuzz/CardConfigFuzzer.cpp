// libFuzzer target: the stored configuration chunk of a DeckLink card. A chunk is either refused
// with the device unchanged, or read into a configuration whose own saved form reads back to the
// same text.
#include "CaptureBlackMagic/BlackMagicDevice.h"
#include "CaptureBlackMagic/BlackMagicDiscovery.h"
#include "platform/cards/SimulatedDeckLink.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::shared_ptr<CaptureDevBase> card() {
    static std::shared_ptr<CaptureDevBase> device = [] {
        SimulatedCardScenario scenario = SimulatedCardScenario::parse(
            "card Sim Card\n  video SDI HDMI Component\n  audio AES Analog\n  modes Hp25\n");
        std::vector<std::shared_ptr<CaptureDevBase>> devices;
        AppendBlackMagicDevices(devices,
                                CComPtr<IDeckLinkIterator>(CreateSimulatedDeckLinkIterator(scenario)));
        return devices.at(0);
    }();
    return device;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    CaptureDevBase& device = *card();
    const std::string before = device.SerializeConfig();
    if (!device.UnserializeConfig(text, size)) {
        if (device.SerializeConfig() != before)
            std::abort();
        return 0;
    }
    const std::string saved = device.SerializeConfig();
    if (!device.UnserializeConfig(saved.data(), saved.size()) || device.SerializeConfig() != saved)
        std::abort();
    return 0;
}
