/*
 * Declares the abstract interfaces, identifiers and constants shared by the capture code and a
 * card driver. An iterator hands out cards, and the other interfaces are asked for by identifier
 * through QueryInterface. Captured data flows the other way: the driver calls the
 * IDeckLinkInputCallback given to IDeckLinkInput with frames and packets. The driver is a
 * separately built module, so the order and signatures of the virtual methods are a binary
 * contract; changing them calls for a new CardDriver::kInterfaceVersion.
 */
#pragma once

#include "platform/cards/CardUnknown.h"

#include <cstdint>

// The card family's interfaces as the capture code uses them. Names are UTF-8 texts that stay
// valid while the object that gave them lives.

using BMDDisplayMode = uint32_t;
using BMDPixelFormat = uint32_t;
using BMDVideoInputFlags = uint32_t;
using BMDVideoConnection = uint32_t;
using BMDAudioConnection = uint32_t;
using BMDAudioSampleRate = uint32_t;
using BMDAudioSampleType = uint32_t;
using BMDTimeValue = int64_t;
using BMDTimeScale = int64_t;
using BMDFrameFlags = uint32_t;
using BMDDeckLinkAttributeID = uint32_t;
using BMDDeckLinkConfigurationID = uint32_t;
using BMDDeckLinkAPIInformationID = uint32_t;
using BMDVideoInputFormatChangedEvents = uint32_t;
using BMDDetectedVideoInputFormatFlags = uint32_t;

// Two of the values mean that the mode works, so a test for equality with 1 would turn away modes
// that need a conversion.
enum BMDDisplayModeSupport : uint32_t {
    bmdDisplayModeNotSupported = 0,
    bmdDisplayModeSupported = 1,
    bmdDisplayModeSupportedWithConversion = 2,
};

// Flags are bits to be combined and tested with a mask; the default sets none.
constexpr BMDVideoInputFlags bmdVideoInputFlagDefault = 0;
constexpr BMDVideoInputFlags bmdVideoInputDualStream3D = 2;

// A plain number, unlike the four-character codes below, so it cannot be printed as four letters.
constexpr BMDPixelFormat bmdFormat8BitARGB = 32;
// The first character lands in the top byte: "2vuy" becomes 0x32767579.
constexpr BMDPixelFormat bmdFormat8BitYUV = FourCC("2vuy");
constexpr BMDPixelFormat bmdFormat8BitBGRA = FourCC("BGRA");
constexpr BMDPixelFormat bmdFormat10BitRGB = FourCC("r210");
constexpr BMDPixelFormat bmdFormat10BitYUV = FourCC("v210");

// Each connection is a bit of its own, so a set fits into one integer: SDI and HDMI together give
// 3.
constexpr BMDVideoConnection bmdVideoConnectionSDI = 1;
constexpr BMDVideoConnection bmdVideoConnectionHDMI = 2;
constexpr BMDVideoConnection bmdVideoConnectionOpticalSDI = 4;
constexpr BMDVideoConnection bmdVideoConnectionComponent = 8;
constexpr BMDVideoConnection bmdVideoConnectionComposite = 16;
constexpr BMDVideoConnection bmdVideoConnectionSVideo = 32;

// The audio connections are codes, not bits, so they cannot be joined into a mask.
constexpr BMDAudioConnection bmdAudioConnectionEmbedded = FourCC("embd");
// The trailing space belongs to the code: FourCC takes exactly four characters and the terminator.
constexpr BMDAudioConnection bmdAudioConnectionAESEBU = FourCC("aes ");
constexpr BMDAudioConnection bmdAudioConnectionAnalog = FourCC("anlg");

constexpr BMDAudioSampleRate bmdAudioSampleRate48kHz = 48000;
// The value is the sample width in bits, so a stereo sample frame takes 2 * 16 / 8 = 4 bytes.
constexpr BMDAudioSampleType bmdAudioSampleType16bitInteger = 16;
constexpr BMDAudioSampleType bmdAudioSampleType32bitInteger = 32;

// The attribute and the configuration setting share one code, and both types are aliases of
// uint32_t, so the compiler does not notice a mix-up. The interface that is asked decides the
// meaning.
constexpr BMDDeckLinkAttributeID BMDDeckLinkVideoInputConnections = FourCC("vicn");
constexpr BMDDeckLinkConfigurationID bmdDeckLinkConfigVideoInputConnection = FourCC("vicn");
constexpr BMDDeckLinkConfigurationID bmdDeckLinkConfigAudioInputConnection = FourCC("aicn");
constexpr BMDDeckLinkAPIInformationID BMDDeckLinkAPIVersion = FourCC("vers");

// Family 0 is taken by IID_IUnknown. The numbers below must stay unique within the family, and
// both sides must be built with the same ones, since they are compared byte by byte.
constexpr uint8_t kDeckLinkFamily = 1;
constexpr CFUUIDBytes IID_IDeckLinkIterator = CardInterfaceId(kDeckLinkFamily, 1);
constexpr CFUUIDBytes IID_IDeckLinkAPIInformation = CardInterfaceId(kDeckLinkFamily, 2);
constexpr CFUUIDBytes IID_IDeckLink = CardInterfaceId(kDeckLinkFamily, 3);
constexpr CFUUIDBytes IID_IDeckLinkAttributes = CardInterfaceId(kDeckLinkFamily, 4);
constexpr CFUUIDBytes IID_IDeckLinkConfiguration = CardInterfaceId(kDeckLinkFamily, 5);
constexpr CFUUIDBytes IID_IDeckLinkInput = CardInterfaceId(kDeckLinkFamily, 6);
constexpr CFUUIDBytes IID_IDeckLinkDisplayMode = CardInterfaceId(kDeckLinkFamily, 7);
constexpr CFUUIDBytes IID_IDeckLinkVideoFrame = CardInterfaceId(kDeckLinkFamily, 8);
constexpr CFUUIDBytes IID_IDeckLinkVideoInputFrame = CardInterfaceId(kDeckLinkFamily, 9);
constexpr CFUUIDBytes IID_IDeckLinkVideoFrame3DExtensions = CardInterfaceId(kDeckLinkFamily, 10);
constexpr CFUUIDBytes IID_IDeckLinkAudioInputPacket = CardInterfaceId(kDeckLinkFamily, 11);
constexpr CFUUIDBytes IID_IDeckLinkInputCallback = CardInterfaceId(kDeckLinkFamily, 12);

class IDeckLink : public IUnknown {
public:
    virtual HRESULT GetModelName(const char** name) = 0;
};

// S_FALSE is 1 and not negative, so a loop that tests only for failure would run past the end;
// compare with S_OK. The caller releases each card it receives.
class IDeckLinkIterator : public IUnknown {
public:
    // S_OK and a card carrying a reference; S_FALSE at the end of the list.
    virtual HRESULT Next(IDeckLink** card) = 0;
};

class IDeckLinkAPIInformation : public IUnknown {
public:
    virtual HRESULT GetInt(BMDDeckLinkAPIInformationID id, int64_t* value) = 0;
};

class IDeckLinkAttributes : public IUnknown {
public:
    virtual HRESULT GetInt(BMDDeckLinkAttributeID id, int64_t* value) = 0;
};

// Unlike the attributes, which can only be read, these values can also be set.
class IDeckLinkConfiguration : public IUnknown {
public:
    virtual HRESULT GetInt(BMDDeckLinkConfigurationID id, int64_t* value) = 0;
    virtual HRESULT SetInt(BMDDeckLinkConfigurationID id, int64_t value) = 0;
};

class IDeckLinkDisplayMode : public IUnknown {
public:
    virtual BMDDisplayMode GetDisplayMode() = 0;
};

class IDeckLinkVideoFrame : public IUnknown {
public:
    virtual long GetWidth() = 0;
    virtual long GetHeight() = 0;
    // Step from line to line by this value, not by the width, because rows may be padded. A 1920
    // pixel row of 8-bit YUV needs at least 3840 bytes.
    virtual long GetRowBytes() = 0;
    virtual BMDPixelFormat GetPixelFormat() = 0;
    virtual BMDFrameFlags GetFlags() = 0;
    // No size comes with the pointer; it is the row bytes times the height, such as 3840 * 1080 =
    // 4147200.
    virtual HRESULT GetBytes(void** buffer) = 0;
};

class IDeckLinkVideoInputFrame : public IDeckLinkVideoFrame {
public:
    // Both times are in ticks of timeScale per second: with 30000, a frame at 30000/1001 frames
    // per second lasts 1001 ticks.
    virtual HRESULT GetStreamTime(BMDTimeValue* frameTime, BMDTimeValue* frameDuration,
                                  BMDTimeScale timeScale) = 0;
    // timeScale comes first here but last in GetStreamTime.
    virtual HRESULT GetHardwareReferenceTimestamp(BMDTimeScale timeScale, BMDTimeValue* frameTime,
                                                  BMDTimeValue* frameDuration) = 0;
};

// The right eye's picture comes as a plain IDeckLinkVideoFrame, which has no time methods, so the
// times have to come from the input frame.
class IDeckLinkVideoFrame3DExtensions : public IUnknown {
public:
    virtual HRESULT GetFrameForRightEye(IDeckLinkVideoFrame** rightEyeFrame) = 0;
};

class IDeckLinkAudioInputPacket : public IUnknown {
public:
    // Counts sample frames, not single samples: 1600 frames of 16-bit stereo occupy 6400 bytes.
    virtual long GetSampleFrameCount() = 0;
    virtual HRESULT GetBytes(void** buffer) = 0;
    // The packet's start in ticks of timeScale (the sample rate counts sample frames).
    virtual HRESULT GetPacketTime(BMDTimeValue* packetTime, BMDTimeScale timeScale) = 0;
};

// Implemented by the receiver and called by the driver. A receiver that keeps a frame or packet
// after returning must take its own reference with AddRef.
class IDeckLinkInputCallback : public IUnknown {
public:
    virtual HRESULT VideoInputFormatChanged(BMDVideoInputFormatChangedEvents events,
                                            IDeckLinkDisplayMode* mode,
                                            BMDDetectedVideoInputFormatFlags flags) = 0;
    // Either pointer may be null. Called on the driver's capture thread.
    virtual HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame* videoFrame,
                                           IDeckLinkAudioInputPacket* audioPacket) = 0;
};

class IDeckLinkInput : public IUnknown {
public:
    // The return value tells whether the question could be answered, the support itself is in
    // result, so both need checking.
    virtual HRESULT DoesSupportVideoMode(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoInputFlags flags,
                                         BMDDisplayModeSupport* result,
                                         IDeckLinkDisplayMode** resultMode) = 0;
    virtual HRESULT EnableVideoInput(BMDDisplayMode mode, BMDPixelFormat format,
                                     BMDVideoInputFlags flags) = 0;
    virtual HRESULT DisableVideoInput() = 0;
    // The packets do not repeat the sample type or channel count, so the receiver must remember
    // what it asked for here to work out their size.
    virtual HRESULT EnableAudioInput(BMDAudioSampleRate rate, BMDAudioSampleType type, uint32_t channels) = 0;
    virtual HRESULT DisableAudioInput() = 0;
    virtual HRESULT GetAvailableVideoFrameCount(uint32_t* count) = 0;
    virtual HRESULT SetCallback(IDeckLinkInputCallback* callback) = 0;
    virtual HRESULT StartStreams() = 0;
    virtual HRESULT StopStreams() = 0;
};
