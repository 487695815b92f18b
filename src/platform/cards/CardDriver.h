#pragma once

#include <memory>

class IDeckLinkIterator;
class IBMDStreamingDiscovery;
namespace mmedia {
class CCaptureDeviceManager;
}

// One card driver: the entry points of the card, streaming-box and media-library families. Each
// creation returns a new object carrying one reference, or null when the driver has no such
// family; the media library's device list belongs to the driver. The null driver (the base itself)
// finds nothing.
class CardDriver {
public:
    // A loaded driver must report this version; a driver of another one is not used.
    static constexpr int kInterfaceVersion = 2;

    virtual ~CardDriver() = default;
    virtual IDeckLinkIterator* CreateDeckLinkIteratorInstance() { return nullptr; }
    virtual IBMDStreamingDiscovery* CreateBMDStreamingDiscoveryInstance() { return nullptr; }
    virtual mmedia::CCaptureDeviceManager* MediaDeviceManager() { return nullptr; }

    // The driver the entry points below reach; the null driver until one is installed.
    static CardDriver& current();
    // Replaces the driver (null: the null driver) and answers the one it replaces. Objects of the
    // old driver must be gone, or the old driver kept alive, while they are in use.
    static std::unique_ptr<CardDriver> install(std::unique_ptr<CardDriver> driver);
};

// The entry points of the capture code: through the installed driver.
IDeckLinkIterator* CreateDeckLinkIteratorInstance();
IBMDStreamingDiscovery* CreateBMDStreamingDiscoveryInstance();
mmedia::CCaptureDeviceManager* GetMediaDeviceManager();

// What a driver module exports, by these C names.
extern "C" {
using CardDriverVersionFunction = int (*)();
// The module builds its driver from the folder it was loaded from (where it finds its own files).
using CardDriverCreateFunction = CardDriver* (*)(const char* folder);
}
inline constexpr const char* kCardDriverVersionSymbol = "ostrivane_card_driver_version";
inline constexpr const char* kCardDriverCreateSymbol = "ostrivane_card_driver_create";
