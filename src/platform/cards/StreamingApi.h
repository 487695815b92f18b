/*
 * Declares the constants and abstract interfaces through which capture code finds a streaming box,
 * chooses its encoding and receives the encoded packets. Discovery hands boxes to a notification
 * callback as IDeckLink pointers. The box's device input lists preset modes for an input mode,
 * takes the chosen one, and delivers packets to its own callback while capture runs. No interface
 * here holds state or has a body, and lifetimes follow IUnknown reference counting.
 */
#pragma once

#include "platform/cards/DeckLinkApi.h"

#include <cstdint>

// The streaming-box family's interfaces as the capture code uses them. A box is an IDeckLink
// that answers IBMDStreamingDeviceInput.

using BMDStreamingDeviceMode = uint32_t;
using BMDStreamingEncodingModePropertyID = uint32_t;
using BMDStreamingEncodingFrameRate = uint32_t;
using BMDStreamingH264Profile = uint32_t;

// Device states are four-character codes, so compare them for equality only; their numeric order
// means nothing.
constexpr BMDStreamingDeviceMode bmdStreamingDeviceIdle = FourCC("idle");
constexpr BMDStreamingDeviceMode bmdStreamingDeviceEncoding = FourCC("enco");
constexpr BMDStreamingDeviceMode bmdStreamingDeviceStopping = FourCC("stop");
constexpr BMDStreamingDeviceMode bmdStreamingDeviceUnknown = FourCC("munk");

// Its code differs from that of bmdStreamingDeviceUnknown, so the two unknown values never compare
// equal.
constexpr BMDDisplayMode bmdModeUnknown = FourCC("iunk");

// Keys for the getters and setters of an encoding mode. The id does not carry the type of its
// value, so the caller must pick the flag or the integer method to match. Bit rates here are in
// kilobits: 192 means 192000 bit/s, whereas AacEncoder::Open takes plain bits per second.
constexpr BMDStreamingEncodingModePropertyID bmdStreamingEncodingPropertyVideoBitRateKbps = FourCC("vbrt");
constexpr BMDStreamingEncodingModePropertyID bmdStreamingEncodingPropertyAudioBitRateKbps = FourCC("abrt");
constexpr BMDStreamingEncodingModePropertyID bmdStreamingEncodingPropertyH264HighProfile = FourCC("hprf");
constexpr BMDStreamingEncodingModePropertyID bmdStreamingEncodingPropertyH264HasBFrames = FourCC("hBfr");
constexpr BMDStreamingEncodingModePropertyID bmdStreamingEncodingPropertyAudioChannelCount = FourCC("achc");
constexpr BMDStreamingEncodingModePropertyID bmdStreamingEncodingPropertyAudioSampleRate = FourCC("asrt");

// Each interface id combines this family number with a number of its own, 1 to 10. A number used
// twice would make two interfaces indistinguishable to QueryInterface.
constexpr uint8_t kStreamingFamily = 2;
constexpr CFUUIDBytes IID_IBMDStreamingDiscovery = CardInterfaceId(kStreamingFamily, 1);
constexpr CFUUIDBytes IID_IBMDStreamingDeviceNotificationCallback = CardInterfaceId(kStreamingFamily, 2);
constexpr CFUUIDBytes IID_IBMDStreamingDeviceInput = CardInterfaceId(kStreamingFamily, 3);
constexpr CFUUIDBytes IID_IBMDStreamingVideoEncodingMode = CardInterfaceId(kStreamingFamily, 4);
constexpr CFUUIDBytes IID_IBMDStreamingMutableVideoEncodingMode = CardInterfaceId(kStreamingFamily, 5);
constexpr CFUUIDBytes IID_IBMDStreamingVideoEncodingModePresetIterator = CardInterfaceId(kStreamingFamily, 6);
constexpr CFUUIDBytes IID_IBMDStreamingH264NALPacket = CardInterfaceId(kStreamingFamily, 7);
constexpr CFUUIDBytes IID_IBMDStreamingAudioPacket = CardInterfaceId(kStreamingFamily, 8);
constexpr CFUUIDBytes IID_IBMDStreamingMPEG2TSPacket = CardInterfaceId(kStreamingFamily, 9);
constexpr CFUUIDBytes IID_IBMDStreamingH264InputCallback = CardInterfaceId(kStreamingFamily, 10);

// The client implements this. Its methods run on a thread the client does not own, so state shared
// with other threads needs a lock.
class IBMDStreamingDeviceNotificationCallback : public IUnknown {
public:
    // Called on the driver's notification thread between Install and Uninstall.
    virtual HRESULT StreamingDeviceArrived(IDeckLink* device) = 0;
    virtual HRESULT StreamingDeviceRemoved(IDeckLink* device) = 0;
    virtual HRESULT StreamingDeviceModeChanged(IDeckLink* device, BMDStreamingDeviceMode mode) = 0;
};

// Uninstall before destroying the callback. Since uninstalling has to wait for a notification
// under way, calling it while holding a lock that the callback also takes can deadlock.
class IBMDStreamingDiscovery : public IUnknown {
public:
    // Boxes already present arrive at once, on the driver's thread.
    virtual HRESULT InstallDeviceNotifications(IBMDStreamingDeviceNotificationCallback* callback) = 0;
    // After it returns, no notification is under way or follows.
    virtual HRESULT UninstallDeviceNotifications() = 0;
};

// Declared ahead because the read-only mode returns this type, which in turn derives from it.
class IBMDStreamingMutableVideoEncodingMode;

class IBMDStreamingVideoEncodingMode : public IUnknown {
public:
    virtual HRESULT GetName(const char** name) = 0;
    virtual long GetDestWidth() = 0;
    virtual long GetDestHeight() = 0;
    virtual HRESULT GetFlag(BMDStreamingEncodingModePropertyID id, bool* value) = 0;
    virtual HRESULT GetInt(BMDStreamingEncodingModePropertyID id, int64_t* value) = 0;
    // The way to change a preset, which has no setters itself: edit the copy and leave the preset
    // as it is.
    virtual HRESULT CreateMutableVideoEncodingMode(IBMDStreamingMutableVideoEncodingMode** copy) = 0;
};

// Deriving from the read-only mode lets an edited copy go straight to SetVideoEncodingMode. For 6
// Mbit/s, copy a preset, call SetInt with the video bit rate key and 6000, then pass the copy on.
class IBMDStreamingMutableVideoEncodingMode : public IBMDStreamingVideoEncodingMode {
public:
    virtual HRESULT SetFlag(BMDStreamingEncodingModePropertyID id, bool value) = 0;
    virtual HRESULT SetInt(BMDStreamingEncodingModePropertyID id, int64_t value) = 0;
    virtual HRESULT SetDestSize(unsigned long width, unsigned long height) = 0;
};

// Loop while the result equals S_OK. S_FALSE also counts as a success code, so a SUCCEEDED test
// would run past the end. Release each mode received.
class IBMDStreamingVideoEncodingModePresetIterator : public IUnknown {
public:
    // S_OK and a mode carrying a reference; S_FALSE at the end.
    virtual HRESULT Next(IBMDStreamingVideoEncodingMode** mode) = 0;
};

// With no start code in the payload, a writer of an Annex B stream has to put one before each
// unit, and a length-prefixed format takes the length from GetPayloadSize.
class IBMDStreamingH264NALPacket : public IUnknown {
public:
    virtual long GetPayloadSize() = 0;
    // One NAL unit without a start code.
    virtual HRESULT GetBytes(void** buffer) = 0;
    // The scale is in ticks per second: at 90000, a time of 0.04 s is 3600.
    virtual HRESULT GetDisplayTime(uint64_t requestedTimeScale, uint64_t* displayTime) = 0;
};

// ADTS headers carry the frame length, so a parser such as the one in AacDecoder can split a
// packet that holds several frames.
class IBMDStreamingAudioPacket : public IUnknown {
public:
    virtual long GetPayloadSize() = 0;
    // One or more ADTS frames.
    virtual HRESULT GetBytes(void** buffer) = 0;
    virtual HRESULT GetPlayTime(uint64_t requestedTimeScale, uint64_t* playTime) = 0;
};

// Unlike the other two packets this one has no time getter; timing has to be read from the
// transport stream itself.
class IBMDStreamingMPEG2TSPacket : public IUnknown {
public:
    virtual long GetPayloadSize() = 0;
    virtual HRESULT GetBytes(void** buffer) = 0;
};

class IBMDStreamingH264InputCallback : public IUnknown {
public:
    // Called on the box's threads between StartCapture and StopCapture.
    virtual HRESULT H264NALPacketArrived(IBMDStreamingH264NALPacket* packet) = 0;
    virtual HRESULT H264AudioPacketArrived(IBMDStreamingAudioPacket* packet) = 0;
    virtual HRESULT MPEG2TSPacketArrived(IBMDStreamingMPEG2TSPacket* packet) = 0;
    // The three change notices carry no arguments, so the receiver has to query the device input
    // for the new state.
    virtual HRESULT H264VideoInputConnectorScanningChanged() = 0;
    virtual HRESULT H264VideoInputConnectorChanged() = 0;
    virtual HRESULT H264VideoInputModeChanged() = 0;
};

// Set the encoding mode and the callback before StartCapture, so that the first packets have the
// wanted format and a receiver.
class IBMDStreamingDeviceInput : public IUnknown {
public:
    virtual HRESULT GetCurrentDetectedVideoInputMode(BMDDisplayMode* mode) = 0;
    virtual HRESULT
    GetVideoEncodingModePresetIterator(BMDDisplayMode inputMode,
                                       IBMDStreamingVideoEncodingModePresetIterator** iterator) = 0;
    virtual HRESULT SetVideoEncodingMode(IBMDStreamingVideoEncodingMode* mode) = 0;
    // The object is asked for IBMDStreamingH264InputCallback; null removes the callback.
    virtual HRESULT SetCallback(IUnknown* callback) = 0;
    virtual HRESULT StartCapture() = 0;
    virtual HRESULT StopCapture() = 0;
};
