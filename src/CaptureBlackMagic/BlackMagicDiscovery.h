#pragma once

#include "platform/cards/DeckLinkApi.h"
#include "platform/cards/StreamingApi.h"
#include "tools/CComPtr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CaptureDevBase;

// Finding the DeckLink cards once at start, and the card family's interface version.

// A new card iterator (empty without a driver); logs the interface version either way.
CComPtr<IDeckLinkIterator> GetBlackMagicMainObj();
// The streaming boxes' discovery object (empty without a driver).
CComPtr<IBMDStreamingDiscovery> GetBlackMagicStreamingDiscoveryObj();
// 0 when it cannot be read.
uint64_t GetBlackMagicApiVersion(const CComPtr<IDeckLinkIterator>& iterator);
// "major.minor.sub" from bits 24-31, 16-23 and 8-15.
std::string GetBlackMagicVersionString(uint64_t version);
// False exactly for a known version below 9.0; with `required` given, fills both texts.
bool IsBlackMagicApiVersionValid(std::string* installed, std::string* required,
                                 const CComPtr<IDeckLinkIterator>& iterator);
std::string GetBlackMagicDeviceName(IDeckLink* card);
// Appends one device per card that has a configuration interface and a name, each with the path
// "DeckLinkSDK://<name> [n]", n counting the cards of that name.
void AppendBlackMagicDevices(std::vector<std::shared_ptr<CaptureDevBase>>& devices,
                             const CComPtr<IDeckLinkIterator>& iterator);
