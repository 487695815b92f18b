/*
 * Holds the state and default behaviour shared by the capture sources. Init reads the mixing
 * settings and clears the callback, SetFormat settles the PCM format, and Start and Stop only
 * switch the running flags. Captured frames enter through on_data, which counts and stamps them
 * and passes them to the callback. ApplyBroadcatingMode then derives a gain from the stamped
 * source id.
 */
#include "audio/AudioRecorderBase.h"

#include "Control/AudioFrame.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"
#include "audio/AudioFormat.h"
#include "settings/QuorvinSettings.h"

#include <mutex>

AudioRecorderBase::AudioRecorderBase() = default;

AudioRecorderBase::~AudioRecorderBase() {
    // Named with its class because overrides can no longer be reached from a base destructor; a
    // derived source has to release its device in its own.
    AudioRecorderBase::Destroy();
    DebugLog("AudioRecorderBase: ~");
}

// The low 31 bits of the address, which fit a non-negative int. It serves only to tell sources
// apart in the log.
int AudioRecorderBase::identity() const {
    return int(reinterpret_cast<uintptr_t>(this) & 0x7fffffff);
}

void AudioRecorderBase::SetVolume(double volume) {
    std::lock_guard<Mutex> hold(m_volumeLock);
    m_volume = volume;
}

double AudioRecorderBase::GetVolume() {
    std::lock_guard<Mutex> hold(m_volumeLock);
    return m_volume;
}

// Takes effect once until Destroy. It clears the callback, so setCallback has to come after it.
bool AudioRecorderBase::Init() {
    if (m_initialised)
        return true;
    m_initialised = true;
    DebugLog("AudioRecorderBase: Init");
    m_userData = nullptr;
    m_callback = nullptr;
    RootServices* root = m_parent ? RootServices::of(m_parent) : nullptr;
    settings::QuorvinSettings* stored = root ? root->settingsRoot() : nullptr;
    if (stored) {
        auto global = stored->GetGlobal();
        std::string text;
        if (global->GetItemContent(text, "AudioAutoMix")) {
            m_autoMix = settings::XmlValue(text).ToBool(false);
        } else {
            // A missing entry is written back as true, so the default becomes a stored setting.
            // Without a settings root, auto mix keeps its former value.
            global->SetItemContent("AudioAutoMix", "true");
            m_autoMix = true;
        }
        m_cameraMute = global->GetItemValue("AudioMuteCam").ToBool(false);
        // Volumes are stored in thousandths, so 750 becomes 0.75. A missing entry reads as 0,
        // which is silence once auto mix is off.
        m_cameraVolume = double(global->GetItemValue("AudioVolCam").ToUInt(0)) / 1000.0;
        m_screenMute = global->GetItemValue("AudioMuteScreen").ToBool(false);
        m_screenVolume = double(global->GetItemValue("AudioVolScreen").ToUInt(0)) / 1000.0;
    }
    m_recordedBytes = 0;
    m_sentBytes = 0;
    return true;
}

void AudioRecorderBase::recomputeBytesPerFrame() {
    // For example, two channels of 16 bits give 2 * 16 / 8 = 4 bytes.
    m_bytesPerFrame = m_channels * AudioFormatBits(m_format) / 8;
}

// Takes the asked format if TestFormat accepts it, otherwise the one GetFormat reports. True
// therefore does not mean the asked format is in use; GetDestFormat tells which is. Both queries
// answer false in this class, so a source must override at least one of them.
bool AudioRecorderBase::SetFormat(int rate, SampleFormat format, int channels) {
    if (!m_initialised)
        return false;
    if (TestFormat(rate, format, channels)) {
        m_rate = rate;
        m_format = format;
        m_channels = channels;
        recomputeBytesPerFrame();
        DebugLog("AudioRecorderBase: Format supported (%d, %d, %s)", rate, channels,
                 AudioFormatString(format));
        return true;
    }
    if (!GetFormat(m_rate, m_format, m_channels)) {
        DebugLog("AudioRecorderBase: Error setting Format");
        return false;
    }
    recomputeBytesPerFrame();
    DebugLog("AudioRecorderBase: Using Audio Format (%d, %d, %s)", m_rate, m_channels,
             AudioFormatString(m_format));
    return true;
}

bool AudioRecorderBase::GetDestFormat(int& rate, SampleFormat& format, int& channels) {
    rate = m_rate;
    format = m_format;
    channels = m_channels;
    return true;
}

bool AudioRecorderBase::GetFormat(int&, SampleFormat&, int&) {
    return false;
}

bool AudioRecorderBase::TestFormat(int, SampleFormat, int) {
    return false;
}

void AudioRecorderBase::setCallback(void* userData, FrameCallback callback) {
    m_userData = userData;
    m_callback = callback;
}

bool AudioRecorderBase::Start() {
    DebugLog("AudioRecorderBase(%i): Start", identity());
    if (!m_initialised)
        return false;
    // Milliseconds times 10000 gives units of 100 ns: 1.5 ms becomes 15000.
    m_startTime = int64_t(GetSystemTimeMillisec() * 10000.0);
    m_started = true;
    m_stopped = false;
    return true;
}

bool AudioRecorderBase::Stop() {
    DebugLog("AudioRecorderBase(%i): Stop", identity());
    markStopped();
    return true;
}

// Clears only the initialised flag and stops nothing. Later frames are deleted by on_data, and
// Init may run again.
bool AudioRecorderBase::Destroy() {
    if (!m_initialised)
        return true;
    DebugLog("AudioRecorderBase: Destroy (recorded (%d)bytes; sended (%d)bytes)", m_recordedBytes,
             m_sentBytes);
    m_initialised = false;
    return true;
}

void AudioRecorderBase::on_data(AudioFrame* frame) {
    if (!frame)
        return;
    if (!m_initialised) {
        delete frame;
        return;
    }
    m_recordedBytes += uint64_t(frame->length);
    m_sentBytes += uint64_t(frame->length);
    frame->sourceId = m_sourceId;
    if (m_userData && m_callback) {
        // The callback's answer is ignored, because the frame belongs to it either way and must
        // not be touched here again.
        m_callback(m_userData, frame);
        return;
    }
    delete frame;
}

void AudioRecorderBase::ApplyBroadcatingMode(AudioFrame* frame) {
    if (!frame)
        return;
    // Relies on the source id already being stamped: 0 is the camera, and any other id follows the
    // screen settings.
    const bool camera = frame->sourceId == 0;
    if (m_autoMix) {
        // Auto mix ignores the stored volumes and mutes. The gain is 1 except for a non-camera
        // source in mode 1, which gets 0.
        frame->gain = camera || m_broadcastingMode.load() != 1 ? 1.0 : 0.0;
        return;
    }
    if (camera)
        frame->gain = m_cameraMute ? 0.0 : m_cameraVolume;
    else
        frame->gain = m_screenMute ? 0.0 : m_screenVolume;
}
