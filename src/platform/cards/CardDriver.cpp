/*
 * Keeps the one installed driver behind a mutex and forwards the free entry points to it, falling
 * back to a static null driver.
 */
#include "platform/cards/CardDriver.h"

#include <mutex>

namespace {

std::mutex g_driverLock;
CardDriver g_nullDriver;
std::unique_ptr<CardDriver> g_driver;

} // namespace

CardDriver& CardDriver::current() {
    std::lock_guard<std::mutex> lock(g_driverLock);
    // The lock covers the choice only; the caller uses the reference after it is released.
    return g_driver ? *g_driver : g_nullDriver;
}

std::unique_ptr<CardDriver> CardDriver::install(std::unique_ptr<CardDriver> driver) {
    std::lock_guard<std::mutex> lock(g_driverLock);
    // The old driver moves into the parameter and out to the caller, so it is not destroyed under
    // the lock.
    std::swap(g_driver, driver);
    return driver;
}

IDeckLinkIterator* CreateDeckLinkIteratorInstance() {
    return CardDriver::current().CreateDeckLinkIteratorInstance();
}

IBMDStreamingDiscovery* CreateBMDStreamingDiscoveryInstance() {
    return CardDriver::current().CreateBMDStreamingDiscoveryInstance();
}

mmedia::CCaptureDeviceManager* GetMediaDeviceManager() {
    return CardDriver::current().MediaDeviceManager();
}
