/*
 * Records one system audio device and passes its buffers on as program audio. Start splits the
 * device id, opens the device and begins grabbing; the device then calls back with buffers, which
 * the free functions forward to the owning object through AudioDeviceUserData. A device opened
 * with the usual settings feeds m_handler, while one that accepts only its own format takes the
 * direct path, where frames are built and stamped here. m_deviceLock guards the handler, the
 * scratch buffer and the direct path's clock offset against Start and Stop. The user data must
 * outlive the open device, so Stop closes the device before freeing it.
 */
#include "audio/AudioRecorderQuickTime.h"

#include "Control/AudioFrame.h"
#include "Control/DebugLog.h"
#include "Control/RateLimitedLog.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"
#include "audio/AudioConvertChannels.h"
#include "audio/AudioFormat.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Limiters at file scope, shared by all recorders, because a faulty device would otherwise repeat
// its message with each buffer.
RateLimitedLog s_noData;
RateLimitedLog s_noUserData;
RateLimitedLog s_shortBuffer;
RateLimitedLog s_badBuffer;

bool isRedirector(const std::string& deviceName) {
    return deviceName == AudioRecorderQuickTime::kRedirectorName;
}

// The checks both callbacks make, with their log lines; false drops the buffer.
bool acceptBuffer(const AudioDeviceUserData* user, const void* data, uint32_t length, int bits, int samples,
                  int channels, const DeviceFrameTimeInfo& time) {
    if (!data) {
        s_noData.log("SOURCE:[a] Error data!!!!");
        return false;
    }
    if (!user) {
        s_noUserData.log("SOURCE:[a] Error user data!!!!");
        return false;
    }
    // A time scale of 0 would later be a divisor, and the sample sizes listed are the ones whose
    // byte counts come out whole. Zero samples are accepted.
    if (time.timeScale <= 0 || channels <= 0 || samples < 0 ||
        (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        s_badBuffer.log("SOURCE:[a] buffer refused (time scale %d, %d bits, %d channels)", time.timeScale,
                        bits, channels);
        return false;
    }
    // Computed in 64 bits so a large sample count cannot overflow: 480 samples of 16 bits in 2
    // channels need 480 * 16 * 2 / 8 = 1920 bytes. A longer buffer is fine, a shorter one is
    // refused, which is what lets the callbacks read `needed` bytes.
    const int64_t needed = int64_t(samples) * bits * channels / 8;
    if (needed > int64_t(length)) {
        s_shortBuffer.log("SOURCE:[a] Error user data size!!!!");
        return false;
    }
    return true;
}

// Bridges the device's plain function callback to the object that opened it; userData2 is the
// AudioDeviceUserData given to OpenAudioDevice. A negative length is turned into 0 before the
// unsigned cast, so it fails the size check instead of looking huge.
void AudioDeviceCallback(void*, void* userData2, const void* data, int length, int bits, int rate,
                         int samples, int channels, double, DeviceFrameTimeInfo time, unsigned long formatId,
                         unsigned long formatFlags) {
    auto* user = static_cast<AudioDeviceUserData*>(userData2);
    if (!user) {
        s_noUserData.log("SOURCE:[a] Error devise user data!!!!");
        return;
    }
    if (!user->source) {
        s_noUserData.log("ERROR: AudioCallbackWithHandler");
        return;
    }
    user->source->AudioCallbackWithHandler(user, data, uint32_t(std::max(length, 0)), bits, rate, samples,
                                           channels, time, formatId, formatFlags);
}

// Installed only by the second attempt in OpenAudioDeviceInternal, for a device running in its own
// format.
void AudioDeviceCallbackDirect(void*, void* userData2, const void* data, int length, int bits, int rate,
                               int samples, int channels, double, DeviceFrameTimeInfo time,
                               unsigned long formatId, unsigned long formatFlags) {
    auto* user = static_cast<AudioDeviceUserData*>(userData2);
    if (!user || !user->source) {
        s_noUserData.log("SOURCE:[a] Error user data!!!!");
        return;
    }
    user->source->AudioCallbackDirect(user, data, uint32_t(std::max(length, 0)), bits, rate, samples,
                                      channels, time, formatId, formatFlags);
}

void AudioDeviceErrorCallback(long code) {
    DebugLog("QuickTime audio recording error: %d", code);
}

} // namespace

// Both open attempts hand this to the device as its clock, in system milliseconds.
int64_t AudioDeviceTimeCallback() {
    return int64_t(GetSystemTimeMillisec());
}

// Maps a linear PCM description to the program's format, or Invalid when there is no counterpart.
// The float flag is tested before the signed one and needs 32 bits; without either flag the
// samples count as unsigned, which only 8 bits supports. For example, signed 16-bit without the
// big-endian flag gives Int16Le.
SampleFormat SampleFormatFromAudioDescription(unsigned long formatId, unsigned long flags, int bits) {
    if (formatId != kAudioFormatLinearPcm)
        return SampleFormat::Invalid;
    const bool bigEndian = flags & kAudioFormatFlagBigEndian;
    if (flags & kAudioFormatFlagFloat)
        return bits == 32 ? (bigEndian ? SampleFormat::Float32Be : SampleFormat::Float32Le)
                          : SampleFormat::Invalid;
    if (flags & kAudioFormatFlagSignedInteger) {
        switch (bits) {
        // A single byte has no byte order, so the big-endian flag is ignored.
        case 8:
            return SampleFormat::Signed8;
        case 16:
            return bigEndian ? SampleFormat::Int16Be : SampleFormat::Int16Le;
        case 24:
            return bigEndian ? SampleFormat::Int24Be : SampleFormat::Int24Le;
        case 32:
            return bigEndian ? SampleFormat::Int32Be : SampleFormat::Int32Le;
        default:
            return SampleFormat::Invalid;
        }
    }
    return bits == 8 ? SampleFormat::Unsigned8 : SampleFormat::Invalid;
}

AudioRecorderQuickTime::AudioRecorderQuickTime() {
    m_handler.SetName("AudioRecorderQuickTime");
    // A sound server's record stream comes in bursts ahead of the program clock.
    m_handler.SetBurstyDelivery(true);
}

AudioRecorderQuickTime::~AudioRecorderQuickTime() {
    // Runs the normal shutdown while the members are still alive; on an uninitialised source it
    // does nothing, hence the handle check that follows.
    AudioRecorderQuickTime::Destroy();
    DebugLog("AudioRecorderQuickTime: ~");
    // A source destroyed uninitialised may still hold a device from a Start without Init's Destroy.
    if (m_handle) {
        CloseDevice(m_handle);
        m_handle = nullptr;
    }
}

bool AudioRecorderQuickTime::Init() {
    DebugLog("AudioRecorderQuickTime: Init Enter");
    return AudioRecorderBase::Init();
}

// No probing takes place: the requested format is ignored and the answer only tells whether the
// source is initialised.
bool AudioRecorderQuickTime::TestFormat(int, SampleFormat, int) {
    return isInitialised();
}

// The output arguments are not written, even when the result is true.
bool AudioRecorderQuickTime::GetFormat(int&, SampleFormat&, int&) {
    return isInitialised();
}

void AudioRecorderQuickTime::SetVolume(double volume) {
    AudioRecorderBase::SetVolume(volume);
    // The handler takes volume as whole thousandths, so 0.75 becomes 750. The direct path does not
    // use this value; it reads GetVolume for each frame.
    m_handler.SetAudioVolume(int(volume * 1000));
}

void AudioRecorderQuickTime::SetMute(bool mute) {
    AudioRecorderBase::SetMute(mute);
    m_handler.SetAudioMute(mute);
}

// Running average that gives each new difference a weight of 5 percent: after 100, a difference of
// 200 yields 95 + 10 = 105. An average of 0 means no value yet, so the next difference is taken
// whole.
int64_t AudioRecorderQuickTime::AddDtToAverage(int64_t difference) {
    m_averageDt =
        m_averageDt == 0 ? difference : int64_t(0.95 * double(m_averageDt) + 0.05 * double(difference));
    return m_averageDt;
}

// The base class is marked started before the device opens, so each failure after that point must
// call markStopped, or the next Start would be refused.
bool AudioRecorderQuickTime::Start() {
    if (!isInitialised() || isStarted())
        return false;
    if (!AudioRecorderBase::Start())
        return false;
    DebugLog("AudioRecorderQuickTime: Start");
    const std::string& id = GetDevice();
    // The id has the form unique id, bar, display name. Only the first bar splits: "abc|Mic|2"
    // gives "abc" and "Mic|2".
    const size_t bar = id.find('|');
    if (bar == std::string::npos) {
        DebugLog("AudioRecorderQuickTime: Start incorrect audio device ID.");
        markStopped();
        return false;
    }
    m_averageDt = 0;
    {
        std::lock_guard<Mutex> hold(m_deviceLock);
        // Makes the direct path measure a new offset from the first buffer of this run instead of
        // reusing the last run's clock.
        m_haveDirectOffset = false;
        m_directOffset = 0;
    }
    auto user = std::make_unique<AudioDeviceUserData>();
    user->source = this;
    user->sourceId = GetSourceId();
    user->uniqueId = id.substr(0, bar);
    user->deviceName = id.substr(bar + 1);
    // Stored in the member before the open call, because the device keeps the raw pointer and
    // passes it to its callbacks.
    m_userData = std::move(user);

    const DeviceNameInfo device(m_userData->uniqueId, m_userData->deviceName, "");
    m_handle = OpenAudioDeviceInternal(device, m_userData.get());
    if (!m_handle) {
        m_userData.reset();
        markStopped();
        return false;
    }
    {
        std::lock_guard<Mutex> hold(m_deviceLock);
        // The handler is set up under the lock the callbacks take, and before grabbing begins, so
        // the first buffer finds it ready.
        m_handler.SetAllocator(parent(), GetSourceId());
        m_handler.Start(GetSessionIDForDevice(m_handle));
        if (!IsMuxedDevice(m_handle) && !IsMatroxDevice(m_handle) && !isRedirector(m_userData->deviceName))
            m_handler.SetTimestampMethod(2);
    }
    StartDeviceGrabbing(m_handle, true);
    DebugLog("AudioRecorderQuickTime: Start device(%x)", reinterpret_cast<uintptr_t>(m_handle));
    return true;
}

// Returns a valid open handle or null; a handle that failed is closed here. The first attempt asks
// for 48000 Hz. Only if the device refuses that format does a second attempt use the device's own
// parameters, and the callback chosen with it decides which path the buffers take.
void* AudioRecorderQuickTime::OpenAudioDeviceInternal(const DeviceNameInfo& device,
                                                      AudioDeviceUserData* user) {
    // Devices open with their own channel count (0); only the redirector asks for 32-bit stereo.
    long bitsPerChannel = 16;
    long channels = 0;
    if (isRedirector(device.current()->displayName)) {
        m_handler.SetAudioSource(AudioSourceKind::SystemSound);
        bitsPerChannel = 32;
        channels = 2;
    }
    void* handle =
        OpenAudioDevice(device, user, 48000, bitsPerChannel, channels, 0.1, 1.0, &AudioDeviceCallback,
                        &AudioDeviceTimeCallback, &AudioDeviceErrorCallback, kStreamingInterface);
    if (IsDeviceValid(handle))
        return handle;
    int code = 0;
    std::string text;
    // The error belongs to the handle, so it is read before the handle is closed.
    GetDeviceError(handle, code, text);
    DebugLog("AudioRecorderQuickTime::OpenAudioDevice audioDevice:%s is not valid (%s - %d)", user->uniqueId,
             text, code);
    CloseDevice(handle);
    // Other errors would not be cured by another format, so they end the attempt.
    if (code != kDeviceErrorFormatRefused)
        return nullptr;
    int ownBits = 0, ownRate = 0, ownChannels = 0;
    GetAudioDeviceParams(device, ownBits, ownRate, ownChannels);
    DebugLog("AudioRecorderQuickTime::OpenAudioDevice Try open device:%s with default parameters...",
             user->uniqueId);
    handle =
        OpenAudioDevice(device, user, ownRate, ownBits, ownChannels, 0.1, 1.0, &AudioDeviceCallbackDirect,
                        &AudioDeviceTimeCallback, &AudioDeviceErrorCallback, kStreamingInterface);
    if (IsDeviceValid(handle))
        return handle;
    GetDeviceError(handle, code, text);
    DebugLog("AudioRecorderQuickTime::OpenAudioDevice audioDevice:%s is not valid (%s - %d)", user->uniqueId,
             text, code);
    CloseDevice(handle);
    return nullptr;
}

// Gives the samples in packed order: the input itself if it is already interleaved or mono,
// otherwise m_scratch. The result holds only until the next call, and callers hold m_deviceLock
// since the scratch is shared. For 480 stereo samples of 16 bits, each plane is 960 bytes and
// `needed` is 1920.
const void* AudioRecorderQuickTime::interleaved(const void* data, uint32_t needed, int bits, int samples,
                                                int channels, unsigned long formatFlags) {
    if (!(formatFlags & kAudioFormatFlagNonInterleaved) || channels <= 1)
        return data;
    // Only the bytes the samples need; the scratch grows once and is reused.
    if (m_scratch.size() < needed)
        m_scratch.resize(needed);
    AudioConvert_PlanarToPacket(data, m_scratch.data(), channels, samples, samples * bits / 8, bits);
    return m_scratch.data();
}

// Path for devices opened with the usual settings. It works out the time and the packed samples,
// and m_handler does the rest.
void AudioRecorderQuickTime::AudioCallbackWithHandler(AudioDeviceUserData* user, const void* data,
                                                      uint32_t length, int bits, int rate, int samples,
                                                      int channels, const DeviceFrameTimeInfo& time,
                                                      unsigned long formatId, unsigned long formatFlags) {
    if (!acceptBuffer(user, data, length, bits, samples, channels, time))
        return;
    const uint32_t needed = uint32_t(int64_t(samples) * bits * channels / 8);
    // Stamped on the capture time where the input gives it, else on its sample count.
    const double captured = time.capturedMs();
    // A negative capture time means the input gave none. Then the device position is converted to
    // milliseconds: 96000 at a time scale of 48000 is 2000.
    const double deviceMs = captured >= 0 ? captured : double(time.timeValue * 1000 / time.timeScale);
    std::lock_guard<Mutex> hold(m_deviceLock);
    // Tells the handler which of the two clocks deviceMs came from, before it processes that time.
    m_handler.SetCapturedOnProgramClock(captured >= 0);
    m_handler.ProcessCallback(deviceMs);
    const void* samplesData = interleaved(data, needed, bits, samples, channels, formatFlags);
    m_handler.ProcessAudioFrameCallback(deviceMs, int(needed), samplesData, channels,
                                        SampleFormatFromAudioDescription(formatId, formatFlags, bits), rate);
}

// Path for devices running in their own format. It bypasses m_handler and builds the AudioFrame
// itself, copying the samples because the device's buffer is not kept.
void AudioRecorderQuickTime::AudioCallbackDirect(AudioDeviceUserData* user, const void* data, uint32_t length,
                                                 int bits, int rate, int samples, int channels,
                                                 const DeviceFrameTimeInfo& time, unsigned long formatId,
                                                 unsigned long formatFlags) {
    if (!acceptBuffer(user, data, length, bits, samples, channels, time))
        return;
    const uint32_t needed = uint32_t(int64_t(samples) * bits * channels / 8);
    const double deviceMs = double(time.timeValue) * 1000.0 / double(time.timeScale);
    std::lock_guard<Mutex> hold(m_deviceLock);
    // The offset is fixed by the first buffer, so later frame times advance with the device clock
    // and not with callback jitter. If that buffer has system time 5000 and device time 200, the
    // offset is 4800, and a buffer at device time 210 is stamped 5010.
    if (!m_haveDirectOffset) {
        m_directOffset = double(time.systemTime) - deviceMs;
        m_haveDirectOffset = true;
    }
    auto* frame = new AudioFrame();
    frame->id = ++m_frameCounter;
    RootServices* root = parent() ? RootServices::of(parent()) : nullptr;
    // Without memory the buffer is dropped; its frame number is already used, so the ids then show
    // a gap.
    if (!frame->allocate(needed, root ? root->packetMemory() : nullptr)) {
        delete frame;
        return;
    }
    std::memcpy(frame->data, interleaved(data, needed, bits, samples, channels, formatFlags), needed);
    frame->sampleCount = samples;
    frame->channels = channels;
    frame->sampleRate = rate;
    frame->sampleFormat = SampleFormatFromAudioDescription(formatId, formatFlags, bits);
    // Volume and mute travel with the frame; the samples are copied unchanged.
    frame->gain = GetVolume();
    frame->mute = GetMute();
    // Ordinary inputs are device input (2); 4 would mark the frame as made-up silence.
    frame->sourceType =
        isRedirector(user->deviceName) ? AudioSourceKind::SystemSound : AudioSourceKind::CaptureInput;
    frame->sourceId = user->sourceId;
    frame->time = m_directOffset + deviceMs;
    // The frame is handed over here and not touched again. The call runs with m_deviceLock held,
    // so the receiver must not wait for a Start or Stop of this source.
    on_data(frame);
}

// Fails only on an uninitialised source; stopping twice is harmless and returns true.
bool AudioRecorderQuickTime::Stop() {
    if (!isInitialised())
        return false;
    if (isStopped())
        return true;
    DebugLog("AudioRecorderQuickTime: Stop device(%x)", reinterpret_cast<uintptr_t>(m_handle));
    if (m_handle) {
        // No buffer comes once the device stopped; then the handler leaves its device id.
        StopDeviceGrabbing(m_handle);
        // Stopping and closing happen outside m_deviceLock, because a callback still in progress
        // needs that lock to finish.
        CloseDevice(m_handle);
        m_handle = nullptr;
        std::lock_guard<Mutex> hold(m_deviceLock);
        m_handler.Stop();
    }
    DebugLog("AudioRecorderQuickTime: Device Stoped");
    // Freed only after the device is closed, since its callbacks read this object.
    m_userData.reset();
    AudioRecorderBase::Stop();
    DebugLog("AudioRecorderQuickTime: leave");
    return true;
}

// Stop has to come before the base class's Destroy because it refuses an uninitialised source and
// would leave the device open. Calling this on an uninitialised source does nothing and returns
// true.
bool AudioRecorderQuickTime::Destroy() {
    if (!isInitialised())
        return true;
    DebugLog("AudioRecorderQuickTime: Destroy Enter");
    if (!isStopped())
        Stop();
    DebugLog("AudioRecorderQuickTime: Destroy Leave");
    return AudioRecorderBase::Destroy();
}
