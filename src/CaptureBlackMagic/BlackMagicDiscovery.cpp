/*
 * Finds DeckLink cards through the driver's iterator and wraps the usable ones in BlackMagicDevice
 * objects. One iterator serves both the version query and the enumeration, and either accepts an
 * empty one, so a machine without a driver simply gets no devices. Enumerating moves the iterator
 * to its end, so another pass needs a new one from GetBlackMagicMainObj.
 */
#include "CaptureBlackMagic/BlackMagicDiscovery.h"

#include "CaptureBlackMagic/BlackMagicDevice.h"
#include "Control/DebugLog.h"
#include "platform/cards/CardDriver.h"

#include <map>

namespace {

// Packed like the driver's own number, major version in the top byte, so versions compare as plain
// integers: 9.0.0 is 0x09000000 and 8.255.255 still lies below it.
constexpr uint64_t kRequiredVersion = uint64_t(9) << 24;
constexpr const char* kNoDriver =
    "A DeckLink iterator could not be created. Maybe DeckLink drivers not installed.";
constexpr const char* kRule = "------------------------------";
// Names are cut like the driver's 256-byte name buffer.
constexpr size_t kMaxNameLength = 255;

} // namespace

CComPtr<IDeckLinkIterator> GetBlackMagicMainObj() {
    CComPtr<IDeckLinkIterator> iterator(CreateDeckLinkIteratorInstance());
    if (!iterator)
        DebugLog(kNoDriver);
    DebugLog("DeckLink driver version: %s", GetBlackMagicVersionString(GetBlackMagicApiVersion(iterator)));
    return iterator;
}

CComPtr<IBMDStreamingDiscovery> GetBlackMagicStreamingDiscoveryObj() {
    CComPtr<IBMDStreamingDiscovery> discovery(CreateBMDStreamingDiscoveryInstance());
    if (!discovery)
        DebugLog(kNoDriver);
    return discovery;
}

uint64_t GetBlackMagicApiVersion(const CComPtr<IDeckLinkIterator>& iterator) {
    if (!iterator)
        return 0;
    CComPtr<IDeckLinkAPIInformation> information;
    if (iterator->QueryInterface(IID_IDeckLinkAPIInformation, reinterpret_cast<void**>(&information)) !=
            S_OK ||
        !information) {
        DebugLog("failed to query IDeckLinkAPIInformation.");
        return 0;
    }
    // Starts at 0 so that a read that stores nothing reports the version as unknown.
    int64_t version = 0;
    information->GetInt(BMDDeckLinkAPIVersion, &version);
    return uint64_t(version);
}

// For example, 0x0A0B0100 gives "10.11.1"; the lowest byte is dropped.
std::string GetBlackMagicVersionString(uint64_t version) {
    const uint32_t low = uint32_t(version);
    return std::to_string(low >> 24) + "." + std::to_string((low >> 16) & 0xff) + "." +
           std::to_string((low >> 8) & 0xff);
}

bool IsBlackMagicApiVersionValid(std::string* installed, std::string* required,
                                 const CComPtr<IDeckLinkIterator>& iterator) {
    const uint64_t version = GetBlackMagicApiVersion(iterator);
    if (required) {
        *required = "9.0";
        if (installed)
            *installed = GetBlackMagicVersionString(version);
    }
    // Version 0, meaning no driver or no answer, passes as valid. A caller that must know whether
    // a driver is present has to test the iterator itself.
    return !(version >= 1 && version < kRequiredVersion);
}

std::string GetBlackMagicDeviceName(IDeckLink* card) {
    const char* name = nullptr;
    if (!card || card->GetModelName(&name) < 0 || !name)
        return std::string();
    std::string text(name);
    if (text.size() > kMaxNameLength)
        text.resize(kMaxNameLength);
    return text;
}

void AppendBlackMagicDevices(std::vector<std::shared_ptr<CaptureDevBase>>& devices,
                             const CComPtr<IDeckLinkIterator>& iterator) {
    DebugLog(kRule);
    DebugLog("Enumerating BlackMagic devices:");
    if (!iterator)
        return;
    std::map<std::string, int> perModel;
    int created = 0;
    for (;;) {
        CComPtr<IDeckLink> card;
        const HRESULT result = iterator->Next(&card);
        // The end of the list and a driver error both end the loop here; devices appended so far
        // stay in the vector.
        if (result != S_OK) {
            DebugLog(kRule);
            return;
        }
        if (!card)
            continue;
        CComPtr<IDeckLinkConfiguration> configuration;
        if (card->QueryInterface(IID_IDeckLinkConfiguration, reinterpret_cast<void**>(&configuration)) !=
                S_OK ||
            !configuration) {
            DebugLog("AppendBlackMagicDevices: query IDeckLinkConfiguration interface failed");
            continue;
        }
        const std::string name = GetBlackMagicDeviceName(card.get());
        if (name.empty())
            continue;
        // Counted after the checks above, so a skipped card leaves no gap: two usable cards of one
        // model become [0] and [1], in the order the driver lists them.
        const int n = perModel[name]++;
        const std::string path = "DeckLinkSDK://" + name + " [" + std::to_string(n) + "]";
        auto device = std::make_shared<BlackMagicDevice>(card, configuration, name, path);
        ++created;
        DebugLog("[%i] %s", created, device->GetName());
        devices.push_back(device);
    }
}
