// libFuzzer target: the stored configuration chunks of the three card device families (a DeckLink
// card, a streaming box and a media-library device) get the same bytes. Each device either refuses
// the chunk with its configuration unchanged, or reads it into a configuration whose own saved form
// reads back to the same text.
#include "CaptureBlackMagic/BlackMagicDevice.h"
#include "CaptureBlackMagic/BlackMagicDiscovery.h"
#include "CaptureBlackMagic/BlackMagicH264DeviceEnumerator.h"
#include "CaptureBlackMagic/MMediaDevice.h"
#include "platform/cards/SimulatedCardDriver.h"
#include "platform/cards/SimulatedDeckLink.h"
#include "platform/cards/SimulatedMediaLibrary.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// The text is parsed twice, once for the DeckLink iterator and once for the installed driver, so
// both simulations describe the same hardware.
constexpr const char* kScenario =
    "card Sim Card\n  video SDI HDMI Component\n  audio AES Analog\n  modes Hp25\n"
    "box Sim Box\n  mode Hi59\n  connection HDMI\n";

SimulatedMediaDeviceSpec mediaSpec() {
    SimulatedMediaDeviceSpec spec;
    spec.name = "Sim Media";
    spec.id = "mmedia://sim/0";
    mmedia::SVideoInfo hd{0x2010, 0, 1920, 1080, 30000, 1001};
    mmedia::SVideoInfo sd{0x2000, 0, 720, 576, 25, 1};
    spec.inputs = {{"SDI", {"Embedded", "Analog XLR"}, {{"1080i", hd}, {"576i", sd}}},
                   {"HDMI", {}, {{"1080i", hd}}}};
    spec.audio = {0x0202, 48000, 1};
    return spec;
}

// Devices are built once, on the first call, and kept by the static vector, so the raw pointers
// handed out stay valid for the whole run. A configuration accepted from one input is therefore
// still in force when the next input arrives.
std::vector<CaptureDevBase*> devices() {
    static std::vector<std::shared_ptr<CaptureDevBase>> held = [] {
        std::vector<std::shared_ptr<CaptureDevBase>> all;
        AppendBlackMagicDevices(all, CComPtr<IDeckLinkIterator>(CreateSimulatedDeckLinkIterator(
                                         SimulatedCardScenario::parse(kScenario))));
        // Ownership goes to CardDriver::install on the next line; the raw pointer is kept because
        // the media library is fetched from the driver further down.
        auto* driver = new SimulatedCardDriver(SimulatedCardScenario::parse(kScenario));
        CardDriver::install(std::unique_ptr<CardDriver>(driver));
        // Static, so the enumerator outlives this lambda and is still there while inputs are being
        // run.
        static BlackMagicH264DeviceEnumerator boxes(nullptr);
        // Boxes turn up asynchronously, so this polls up to 5000 times with 1 ms sleeps, at least
        // five seconds in the worst case, and leaves as soon as one is listed.
        for (int i = 0; i < 5000 && boxes.devices().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (const auto& box : boxes.devices())
            all.push_back(box);
        SimulatedMediaLibrary& library = driver->mediaLibrary();
        all.push_back(std::make_shared<MMediaDevice>(&library.device(library.addDevice(mediaSpec()))));
        return all;
    }();
    std::vector<CaptureDevBase*> out;
    for (const auto& device : held)
        out.push_back(device.get());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    for (CaptureDevBase* device : devices()) {
        // Taken before the read, because a refused chunk must leave exactly this text behind.
        const std::string before = device->SerializeConfig();
        if (!device->UnserializeConfig(text, size)) {
            if (device->SerializeConfig() != before)
                std::abort();
            continue;
        }
        const std::string saved = device->SerializeConfig();
        // The comparison is between two saved forms, not with the fuzzed bytes, since accepted
        // input need not be written the way the device writes it. The abort is what libFuzzer
        // reports as a crash.
        if (!device->UnserializeConfig(saved.data(), saved.size()) || device->SerializeConfig() != saved)
            std::abort();
    }
    return 0;
}
