/*
 * Mixes the audio frames of numbered sources into one 16-bit stream. ReceivePacket converts each
 * frame to the mix format, adds it to a 32-bit accumulator at the place its time stamp gives, and
 * sends on what the enabled sources have all passed, or a forced part when one source runs far
 * ahead. Positions count interleaved values since the start, and m_emitted is the position of
 * accumulator index 0. m_lock guards the mixing state and m_outputLock the order of output; where
 * both are needed, m_outputLock is taken first. A source must be enabled before its frames count,
 * and a stop or flush sends the rest and disables them all.
 */
#include "audio/MixerCommander.h"

#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "Control/SystemTime.h"
#include "audio/AudioConvertDither.h"
#include "audio/AudioFrameConvertor.h"
#include "audio/AudioLevelNotice.h"
#include "audio/MixFormat.h"
#include "settings/GeneralSettings.h"
#include "settings/GlobalSettings.h"
#include "settings/QuorvinSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

// Both are milliseconds and shared by all instances: forceOutput compares its running total with
// the threshold at most once per period.
double MixerCommander::m_time_overflow_period = 20000.0;
double MixerCommander::m_time_overflow_treshold = 2000.0;

namespace {

// Positions and counts stay on whole sample frames and on even values (stereo pairs); for one or two
// channels that is the even rounding of the stream, for more it keeps every source on its channels.
int64_t alignStep(int channels) {
    // One channel gives 2, three give 6 and six give 6.
    return channels % 2 == 0 ? channels : 2 * channels;
}

int64_t alignTowardZero(int64_t value, int64_t step) {
    // The remainder takes the sign of the value, so with step 2 both 1001 and -1001 move towards
    // zero, to 1000 and -1000.
    return value - value % step;
}

// Limits the position before the cast, because converting a double outside the range of int64_t is
// undefined; an infinite product is caught as well.
int64_t clampedPosition(double position, double bound) {
    if (position > bound)
        return int64_t(bound);
    if (position < -bound)
        return -int64_t(bound);
    return int64_t(position);
}

} // namespace

MixerCommander::MixerCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name, false), m_now(&GetSystemTimeMillisec) {
    m_commander_id = kCommanderId;
}

MixerCommander::~MixerCommander() = default;

PacketMemoryAllocator* MixerCommander::packetMemory() {
    RootServices* root = RootServices::of(this);
    return root ? root->packetMemory() : nullptr;
}

// Builds a convertor from the present rate, channel count and meter settings, so the callers hold
// m_lock and a start reads its settings first.
std::unique_ptr<AudioFrameConvertor> MixerCommander::makeConvertor(MonoMode mode) const {
    RootServices* root = RootServices::of(const_cast<MixerCommander*>(this));
    return std::make_unique<AudioFrameConvertor>(SampleFormat::Int16Le, m_rate, m_channels, mode,
                                                 root ? root->packetMemory() : nullptr, true, m_meterMinimum,
                                                 m_meterFall, m_meterCalibration);
}

void MixerCommander::initialize() {
    if (CommandTarget* top = RootServices::topOf(this); top && top != this) {
        ShowInitializingProgressCmd progress;
        RootServices* root = RootServices::of(this);
        progress.text = root ? root->translate(QT_TRANSLATE_NOOP("GlobalCommander", "Initialize Mixer"))
                             : QString("Initialize Mixer");
        top->execCommand(&progress);
    }
    // InitAudio takes m_lock itself, so it runs before the block below takes it.
    InitAudio();
    {
        std::lock_guard<Mutex> output(m_outputLock);
        std::lock_guard<Mutex> hold(m_lock);
        m_rate = 44100;
        m_channels = 2;
        m_addNoise = true;
        if (m_accumulator)
            std::fill_n(m_accumulator.get(), m_length, 0);
        m_used = 0;
        m_enabled.fill(false);
        m_positions.fill(0);
        m_sequence = 0;
    }
    CommandTarget::initialize();
}

void MixerCommander::execCommand(Command* command) {
    if (!command)
        return;
    const int type = command->type();
    // Volume changes are handled apart and leave no enter and leave lines in the log.
    if (type == SetVolAudioMixerCmd::kTypeId) {
        onSetVolAudioMixerCmd(command);
        return;
    }
    if (type != AudioMixerSettingsCmd::kTypeId && type != SetMonoModeCmd::kTypeId &&
        type != EnableAudioDeviceMixerCmd::kTypeId && type != DisableAudioDeviceMixerCmd::kTypeId &&
        type != AudioMixerFlushCmd::kTypeId)
        return;
    logHandlerEnter(command);
    switch (type) {
    case AudioMixerSettingsCmd::kTypeId:
        onAudioMixerSettingsCmd(command);
        break;
    case SetMonoModeCmd::kTypeId:
        onSetMonoModeCmd(command);
        break;
    case EnableAudioDeviceMixerCmd::kTypeId:
        onEnableAudioDeviceMixerCmd(command);
        break;
    case DisableAudioDeviceMixerCmd::kTypeId:
        onDisableAudioDeviceMixerCmd(command);
        break;
    case AudioMixerFlushCmd::kTypeId:
        onAudioMixerFlushCmd(command);
        break;
    }
    logHandlerLeave(command);
}

void MixerCommander::onAudioMixerSettingsCmd(Command*) {
    {
        std::lock_guard<Mutex> hold(m_lock);
        // A reset mid-stream would restart the emitted count and the stamps of the mix from 0; the
        // start resets everything anyway.
        if (m_running) {
            DebugLog("MixerCommander: AudioMixerSettingsCmd ignored while the mixer runs");
            return;
        }
    }
    // InitAudio takes m_lock again, which is why the check above sits in its own block.
    InitAudio();
}

// Stores the master gain and mute without touching samples; GetMixedAudio writes both into the
// header of each mixed frame. A gain that is not finite keeps the old one, but the mute of the
// same command still counts.
void MixerCommander::onSetVolAudioMixerCmd(Command* command) {
    auto* volume = static_cast<SetVolAudioMixerCmd*>(command);
    std::lock_guard<Mutex> hold(m_lock);
    if (std::isfinite(volume->gain))
        m_masterGain = volume->gain;
    else
        DebugLog("MixerCommander: master gain %f is not a number, kept %f", volume->gain, m_masterGain);
    m_masterMute = volume->mute != 0;
}

void MixerCommander::onSetMonoModeCmd(Command* command) {
    const int requested = static_cast<SetMonoModeCmd*>(command)->monoMode;
    // Values outside 0 to 3 fall back to Sum.
    const MonoMode mode = requested >= 0 && requested <= 3 ? MonoMode(requested) : MonoMode::Sum;
    std::lock_guard<Mutex> hold(m_lock);
    m_monoMode = mode;
    // Running convertors switch at once, and later ones get the mode through makeConvertor. The
    // output convertor is not in this array and stays on Sum.
    for (auto& convertor : m_convertors) {
        if (convertor)
            convertor->SetDestMonoMode(mode);
    }
}

void MixerCommander::onEnableAudioDeviceMixerCmd(Command* command) {
    const int id = static_cast<EnableAudioDeviceMixerCmd*>(command)->sourceId;
    if (id < 0 || id >= kSources) {
        DebugLog("MixerCommander:: Audio channel %d is not a source id (0 to 31), ignored", id);
        return;
    }
    // Enabling a source twice is logged but still replaces its convertor. The source's position is
    // left alone, so one that has delivered nothing since the start stands at 0 and holds back the
    // regular output of MixAudio until its frames arrive or forceOutput moves it on.
    std::lock_guard<Mutex> hold(m_lock);
    if (m_enabled[size_t(id)])
        DebugLog("MixerCommander:: Audio channel already activated %d", id);
    m_enabled[size_t(id)] = true;
    m_convertors[size_t(id)] = makeConvertor(m_monoMode);
    DebugLog("MixerCommander:: Audio channel activated [%d]", id);
}

void MixerCommander::onDisableAudioDeviceMixerCmd(Command* command) {
    const int id = static_cast<DisableAudioDeviceMixerCmd*>(command)->sourceId;
    if (id < 0 || id >= kSources) {
        DebugLog("MixerCommander:: Audio channel %d is not a source id (0 to 31), ignored", id);
        return;
    }
    std::lock_guard<Mutex> hold(m_lock);
    if (!m_enabled[size_t(id)])
        DebugLog("MixerCommander:: Audio channel already disabled %d", id);
    // What the source already added stays in the accumulator and will be sent. From here on it no
    // longer counts when MixAudio looks for the slowest source.
    m_enabled[size_t(id)] = false;
    m_convertors[size_t(id)].reset();
    DebugLog("MixerCommander:: Audio channel disables [%d]", id);
}

// A flush also disables every source, so each needs a new enable command before it is mixed again.
void MixerCommander::onAudioMixerFlushCmd(Command*) {
    SendMixerRest();
}

// Expects the caller to hold m_lock.
void MixerCommander::resetSources() {
    m_enabled.fill(false);
    m_positions.fill(0);
    for (auto& convertor : m_convertors)
        convertor.reset();
}

void MixerCommander::InitAudio() {
    std::lock_guard<Mutex> hold(m_lock);
    DebugLog("MixerCommander::InitAudio() Enter");
    resetSources();
    m_emitted = 0;
    // The buffer is allocated once and kept across later calls. Its size is four times the rate in
    // values, for example 192000 at 48000 Hz, which is two seconds of stereo; the fallback 176400
    // is the same for 44100 Hz.
    if (!m_accumulator) {
        int rate = 0;
        if (RootServices* root = RootServices::of(this); root && root->settingsRoot())
            rate = int(root->settingsRoot()->GetGeneralLevel()->GetItemValue("audio_samples_per_seconds").ToInt(0));
        // Only the rate matters here, so the channel argument is a fixed 1 that passes the check.
        const int64_t length = MixFormat::isUsable(rate, 1) ? 4 * int64_t(rate) : 176400;
        m_accumulator.reset(new (std::nothrow) int32_t[size_t(length)]());
        // A failed allocation leaves length 0, and growAccumulator then tries again when the first
        // frame is mixed.
        m_length = m_accumulator ? length : 0;
        m_used = 0;
    }
    DebugLog("MixerCommander::InitAudio() Leave");
}

// Loads everything a start depends on. It writes the format and meter fields without locking, so
// OnStartCommandPacket calls it with both locks held. Without a settings store the gain is 1.0 and
// the mono mode 0.
void MixerCommander::readStartSettings() {
    RootServices* root = RootServices::of(this);
    settings::QuorvinSettings* store = root ? root->settingsRoot() : nullptr;
    const MixFormat format = MixFormat::fromSettings(root, "MixerCommander");
    const int rate = format.rate;
    const int channels = format.channels;
    double gain = 1.0;
    int mono = 0;
    if (store) {
        auto global = store->GetGlobal();
        std::string volume;
        const bool present = global->GetItemContent(volume, "AudioVolume");
        char* end = nullptr;
        const double value = present ? std::strtod(volume.c_str(), &end) : 0.0;
        // The whole text must be one number: "75000" gives gain 0.75, while "75000x" is refused by
        // the check on end. strtod also accepts "inf" and "nan", hence the test for a finite
        // value.
        if (!present || volume.empty() || end == volume.c_str() || *end != '\0' || !std::isfinite(value)) {
            DebugLog("MixerCommander: AudioVolume \"%s\" is missing or unreadable, master gain 1.0", volume);
        } else {
            gain = value / 100000.0;
        }
        mono = int(global->GetItemValue("audio_mono_mode").ToInt(0));
    }
    m_rate = rate;
    m_channels = channels;
    m_masterGain = gain;
    m_monoMode = mono >= 0 && mono <= 3 ? MonoMode(mono) : MonoMode::Sum;
    if (root) {
        m_addNoise = root->globalBoolSetting("AudioAddNoise", true);
        m_meterMinimum = root->globalIntSetting("uvmeter_minimum", -90);
        // The setting is in thousandths, so the default 140 becomes 0.14.
        m_meterFall = root->globalIntSetting("uvmeter_fall", 140) / 1000.0;
        m_meterCalibration = root->globalIntSetting("uvmeter_calibration", 18);
        m_overloadThreshold = root->globalIntSetting("uvmeter_ovr_treshold", 50);
        m_updateInterval = root->globalIntSetting("uvmeter_minimum_update_interval", 66);
    }
}

void MixerCommander::OnStartCommandPacket(Packet* startPacket) {
    {
        std::lock_guard<Mutex> output(m_outputLock);
        std::lock_guard<Mutex> hold(m_lock);
        DebugLog("MixerCommander::OnStartCommandPacket");
        // Settings come first, because the convertors made below take their rate, channels and
        // meter values from these fields.
        readStartSettings();
        m_outputConvertor = makeConvertor(MonoMode::Sum);
        if (m_accumulator)
            std::fill_n(m_accumulator.get(), m_length, 0);
        m_used = 0;
        // Position 0 also marks a source without data, so the first frame of each source is placed
        // by its stamp alone.
        m_positions.fill(0);
        // Sources enabled before the start are mixed from their first frame, in the new format.
        for (int id = 0; id < kSources; ++id) {
            m_convertors[size_t(id)].reset();
            if (m_enabled[size_t(id)])
                m_convertors[size_t(id)] = makeConvertor(m_monoMode);
        }
        m_sequence = 0;
        m_emitted = 0;
        m_lastOverflowLog = 0;
        m_lastOverflowCheck = 0;
        m_forcedTotal = 0;
        // From now until the stop, AudioMixerSettingsCmd is ignored.
        m_running = true;
    }
    CommandTarget::OnStartCommandPacket(startPacket);
}

void MixerCommander::OnStopCommandPacket() {
    DebugLog("MixerCommander::OnStopCommandPacket");
    // SendMixerRest takes both locks itself, so it must finish before the block below takes them.
    SendMixerRest();
    {
        std::lock_guard<Mutex> output(m_outputLock);
        std::lock_guard<Mutex> hold(m_lock);
        // A null output convertor tells sendMixed that the mixer has stopped. It changes only
        // under m_outputLock, which is why sendMixed can read it without m_lock.
        m_outputConvertor.reset();
        m_running = false;
    }
    CommandTarget::OnStopCommandPacket();
}

// Takes ownership of the packet: it is deleted, passed on or held by a smart pointer on every
// path. Packets that are not audio frames on pin 1 go through on the pin they came in on.
void MixerCommander::ReceivePacket(Packet* packet, int inputPin) {
    if (!packet)
        return;
    if (!isStarted()) {
        m_invalidLog.log("%s::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)", className());
        delete packet;
        return;
    }
    auto* audio = inputPin == 1 && packet->kind == Packet::AudioFrameKind ? dynamic_cast<AudioFrame*>(packet) : nullptr;
    if (!audio) {
        SendPacket(packet, inputPin);
        return;
    }
    std::unique_ptr<AudioFrame> frame(audio);
    // NaN would slip through both comparisons in clampedPosition and reach the integer cast, so
    // such frames end here.
    if (!std::isfinite(frame->time)) {
        m_badStampLog.log("MixerCommander: frame of source %d has no usable time stamp, dropped", frame->sourceId);
        return;
    }
    // Held until the function returns, so mixed frames leave in the order they were made. m_lock
    // is released before sending, so commands and getters do not wait for whoever receives the
    // frame.
    std::lock_guard<Mutex> output(m_outputLock);
    std::unique_ptr<AudioFrame> mixed;
    {
        std::lock_guard<Mutex> hold(m_lock);
        std::unique_ptr<AudioFrame> converted = ConvertAudioFrame(std::move(frame));
        if (converted)
            mixed = MixAudio(*converted, converted->sourceId);
    }
    if (mixed)
        sendMixed(std::move(mixed));
}

// Brings a frame to the mix format with its source's own convertor and reports that source's
// levels. Runs under m_lock. A null answer means the frame is not mixed, for example when the
// source has no convertor because it was never enabled.
std::unique_ptr<AudioFrame> MixerCommander::ConvertAudioFrame(std::unique_ptr<AudioFrame> frame) {
    const int id = frame->sourceId;
    if (id < 0 || id >= kSources) {
        m_invalidNumberLog.log("MixerCommander::ConvertAudioFrame Invalid audio frame number");
        return nullptr;
    }
    AudioFrameConvertor* convertor = m_convertors[size_t(id)].get();
    if (!convertor) {
        m_badProcessorLog.log("MixerCommander::ConvertAudioFrame Invalid audio frame number (Bad channel number "
                              "processor %d)",
                              id);
        return nullptr;
    }
    // Both are read now because Convert takes the frame away; the level notice thus gets the
    // source's own channel count, not that of the mix.
    const bool mute = frame->mute;
    const int channels = frame->channels;
    std::unique_ptr<AudioFrame> converted = convertor->Convert(std::move(frame));
    const double now = m_now();
    // Limits level notices to one per m_updateInterval milliseconds for each source, 66 by
    // default.
    if (converted && now - convertor->UvLastUpdateTime() >= m_updateInterval) {
        convertor->UvLastUpdateTime(now);
        postLevels(id, *convertor, channels, mute);
    }
    return converted;
}

// Enlarges the accumulator so that a frame at offset fits, with room for another of the same size:
// with length 176400, offset 176000 and count 1000, the new length is 178000.
bool MixerCommander::growAccumulator(int64_t offset, int64_t& count, int sourceId) {
    int64_t newLength = offset + 2 * count >= m_length ? offset + 2 * count : m_length + count;
    if (newLength <= 0 || newLength > kMaxAccumulatorValues) {
        m_resizeLog.log("MixerCommander::MixAudio Invalid resizing size %i (audio ID: %i)", newLength, sourceId);
        newLength = kMaxAccumulatorValues;
        count = kMaxAccumulatorValues - offset;
    }
    if (newLength == m_length && m_accumulator)
        return true; // already at the cap
    DebugLog("MixerCommander::MixAudio Resize buffer %i to %i (dest_samples_count %d)(audio ID: %i)", m_length,
                    newLength, count, sourceId);
    // The trailing parentheses zero the new memory, so the part beyond the copied values is
    // silence, as adding into it requires.
    std::unique_ptr<int32_t[]> grown(new (std::nothrow) int32_t[size_t(newLength)]());
    if (!grown) {
        DebugLog("MixerCommander::MixAudio Invalid Resize buffer");
        // Without memory the sums collected so far are given up. Length 0 makes the next frame ask
        // for a buffer again.
        m_accumulator.reset();
        m_length = 0;
        m_used = 0;
        return false;
    }
    if (m_accumulator)
        std::memcpy(grown.get(), m_accumulator.get(), size_t(std::min(m_length, newLength)) * sizeof(int32_t));
    m_accumulator = std::move(grown);
    m_length = newLength;
    return true;
}

// Adds one converted frame to the accumulator, moves its source's position and decides whether
// output is due. Runs under m_lock and returns a mixed frame or null. The frame must already be
// 16-bit samples in the mix's rate and channels, as ConvertAudioFrame leaves it.
std::unique_ptr<AudioFrame> MixerCommander::MixAudio(const AudioFrame& frame, int sourceId) {
    if (sourceId < 0 || sourceId >= kSources) {
        m_invalidNumberLog.log("MixerCommander::MixAudio Invalid audio frame number");
        return nullptr;
    }
    if (!m_enabled[size_t(sourceId)]) {
        m_badInitLog.log("MixerCommander::MixAudio Invalid audio frame number (Bad channel number initialization %d)",
                         sourceId);
        return nullptr;
    }
    if (!frame.data || frame.sampleCount <= 0) {
        m_invalidDataLog.log("MixerCommander::MixAudio Invalid audio data");
        return nullptr;
    }
    const int64_t rate = m_rate;
    const int64_t channels = m_channels;
    const int64_t step = alignStep(m_channels);
    // Stamps far beyond the accumulator's reach all land past its cap; the bound keeps the
    // conversion to an integer defined.
    const double bound = double(m_emitted) + 2.0 * double(kMaxAccumulatorValues);
    // Turns milliseconds into interleaved values; the two factors of 10000 cancel out. A stamp of
    // 500 ms at 44100 Hz stereo gives 22050 sample frames, so position 44100.
    int64_t position = clampedPosition(10000.0 * frame.time * double(rate) / 1000.0 / 10000.0 * double(channels), bound);
    position = alignTowardZero(position, step);

    // A stamp close to the end of the source's last frame is treated as following on directly, so
    // small jitter makes no gaps or overlaps. At 44100 Hz the limit is 1102 values: after an end
    // at 44100, a stamp giving 44500 is placed at 44100, and one giving 46000 stays where it is.
    int64_t& sourcePosition = m_positions[size_t(sourceId)];
    if (sourcePosition != 0 && std::llabs(position - sourcePosition) < rate / 40)
        position = sourcePosition;
    int64_t skipped = 0;
    // The part before time 0 is left out: position -200 skips the first 200 values and starts at
    // 0.
    if (position < 0) {
        skipped = -position;
        position = 0;
    }
    // A frame whose place has already been sent goes in at index 0, so it is heard late and not
    // lost.
    const int64_t offset = std::max<int64_t>(position - m_emitted, 0);
    // Takes the smaller of the stated sample count and what the payload holds at two bytes per
    // value, so reading stays inside the data.
    const int64_t values = std::min<int64_t>(channels * frame.sampleCount, frame.length / 2);
    int64_t count = std::max<int64_t>(values - skipped, 0);
    if (offset + count > m_length) {
        if (!growAccumulator(offset, count, sourceId))
            return nullptr;
        if (offset + count > m_length)
            count = m_length - offset;
    }
    const auto* samples = reinterpret_cast<const int16_t*>(frame.data) + skipped;
    int32_t* into = m_accumulator.get() + offset;
    // Sums stay 32 bits wide and are limited only on output: 30000 + 30000 - 40000 ends at 20000,
    // which limiting at each step would spoil.
    for (int64_t k = 0; k < count; ++k)
        into[k] += samples[k];
    if (count > 0)
        m_used = std::max(m_used, offset + count);
    sourcePosition = position + count;

    // Finds the slowest and the furthest enabled source. The current source is enabled, so both
    // start values are replaced.
    int64_t smin = std::numeric_limits<int64_t>::max();
    int64_t smax = std::numeric_limits<int64_t>::min();
    for (int id = 0; id < kSources; ++id) {
        if (!m_enabled[size_t(id)])
            continue;
        smin = std::min(smin, m_positions[size_t(id)]);
        smax = std::max(smax, m_positions[size_t(id)]);
    }
    // About a thirtieth of a second: 2940 values at 44100 Hz stereo. This much is kept back for
    // frames that come a little late.
    const int64_t lag = alignTowardZero(int64_t(double(rate) / 30.0 * double(channels)), channels);
    // At 44100 Hz the limit is 220500 values beyond the lag. It measures the furthest source, so
    // it also catches the case where a silent one blocks the regular path below.
    if (smax - m_emitted - lag > 5 * rate)
        return forceOutput(smax, lag, sourceId);
    // Sends only when at least one lag is ready on top of the one held back. At 44100 Hz stereo
    // the slowest source must be 5880 values past m_emitted, and then 2940 go out.
    if (m_emitted < smin && smin - m_emitted - lag >= lag)
        return GetMixedAudio(smin - m_emitted - lag);
    return nullptr;
}

// Pushes output on when one source has run too far ahead of the last value sent, and asks for a
// restart of the audio devices if that keeps happening. Called by MixAudio under m_lock.
std::unique_ptr<AudioFrame> MixerCommander::forceOutput(int64_t smax, int64_t lag, int sourceId) {
    const int64_t rate = m_rate;
    const int64_t ahead = smax - m_emitted - lag;
    const int64_t excess = ahead - 5 * rate;
    // Takes twice the excess, but at most half of what is ahead. At 44100 Hz stereo with 230500
    // values ahead, the excess is 10000 and 20000 are forced, which brings the lead back under the
    // limit.
    const int64_t forced = alignTowardZero(std::min(2 * excess, ahead / 2), alignStep(m_channels));
    const double now = m_now();
    if (now - m_lastOverflowLog > 10000.0) {
        DebugLog("Mixer commander overflow %d samples (on channel %i)", forced, sourceId);
        m_lastOverflowLog = now;
    }
    // Adds forced * 1000 / rate, so 20000 values at 44100 Hz add about 453.5. The total keeps
    // growing across checks until a restart is requested or the mixer starts again.
    m_forcedTotal += double(forced) * 1000.0 / double(rate);
    m_overflowSendLog.logAt(now, "Overflow send %d %.2f", forced, now);
    // A lagging or silent source counts as having delivered silence up to here.
    for (int64_t& position : m_positions)
        position = std::max(position, m_emitted + forced);
    if (now - m_lastOverflowCheck > m_time_overflow_period) {
        m_lastOverflowCheck = now;
        if (m_forcedTotal > m_time_overflow_treshold && m_running) {
            DebugLog("MixerCommander: Audio source have to be restarted");
            for (int id = 0; id < kSources; ++id) {
                if (m_enabled[size_t(id)])
                    DebugLog("     [%i] %d", id, int32_t(m_positions[size_t(id)]));
            }
            if (RootServices* root = RootServices::of(this)) {
                // Both commands are queued for the Qt thread, as this code runs under the mixer's
                // locks.
                root->execCommandInQtThread(std::make_unique<WriteStatsToLogCmd>());
                root->execCommandInQtThread(std::make_unique<RestartAudioDevicesCmd>());
            }
            m_forcedTotal = 0;
            // Nothing is sent this time; the values stay in the accumulator for a later call.
            return nullptr;
        }
    }
    // Amounts below one lag are not sent yet, though the positions have already been raised.
    if (forced > 0 && forced >= lag)
        return GetMixedAudio(forced);
    return nullptr;
}

// Cuts the given number of values from the front of the accumulator into a new frame and advances
// m_emitted. The caller holds m_lock. It may ask for more than was mixed: values past m_used are
// zero and go out as silence.
std::unique_ptr<AudioFrame> MixerCommander::GetMixedAudio(int64_t values) {
    values = alignTowardZero(std::min(values, m_length), m_channels);
    if (values <= 0 || !m_accumulator)
        return nullptr;
    auto frame = std::make_unique<AudioFrame>();
    // Two bytes per value. A failure here returns before any state changes, so the same values can
    // be sent later.
    if (!frame->allocate(unsigned(values * 2), packetMemory()))
        return nullptr;
    frame->id = m_sequence++;
    // The stamp comes from the emitted count and not from a clock: 88200 values at 44100 Hz stereo
    // are 1000 ms. It must be set before m_emitted moves on below.
    frame->time = double(m_emitted) / double(m_channels) * 1000.0 / double(m_rate);
    frame->profileId = Packet::kNoProfile;
    frame->unscaled = true;
    frame->sampleRate = m_rate;
    frame->channels = m_channels;
    frame->sampleFormat = SampleFormat::Int16Le;
    frame->format = AudioPayloadFormat::Pcm;
    frame->sampleCount = values / m_channels;
    frame->samplePosition = m_emitted / m_channels;
    frame->sourceId = AudioFrame::kMixerSourceId;
    frame->sourceType = AudioSourceKind::Unknown;
    frame->gain = m_masterGain;
    frame->mute = m_masterMute;

    auto* out = reinterpret_cast<int16_t*>(frame->data);
    const int32_t* accumulator = m_accumulator.get();
    for (int64_t k = 0; k < values; ++k)
        out[k] = int16_t(std::clamp<int32_t>(accumulator[k], -32768, 32767));
    const int64_t remaining = m_used - values;
    // The two ranges can overlap, hence memmove.
    if (remaining > 0)
        std::memmove(m_accumulator.get(), accumulator + values, size_t(remaining) * sizeof(int32_t));
    const int64_t kept = std::max<int64_t>(remaining, 0);
    // Restores the rule that everything from m_used on is zero, since later frames are added and
    // not copied. With 5880 used and 2940 sent, 2940 move to the front and indexes 2940 to 5879
    // are cleared.
    std::fill(m_accumulator.get() + kept, m_accumulator.get() + std::max(m_used, kept), 0);
    m_used = kept;
    m_emitted += values;
    return frame;
}

// Runs the mix through the output convertor, reports its levels and sends it on pin 1. The caller
// holds m_outputLock but no longer m_lock.
void MixerCommander::sendMixed(std::unique_ptr<AudioFrame> mixed) {
    if (!m_outputConvertor)
        return; // stopped meanwhile
    const bool mute = mixed->mute;
    const int channels = mixed->channels;
    std::unique_ptr<AudioFrame> out = m_outputConvertor->Convert(std::move(mixed));
    if (!out)
        return;
    const double now = m_now();
    if (now - m_outputConvertor->UvLastUpdateTime() >= m_updateInterval) {
        m_outputConvertor->UvLastUpdateTime(now);
        postLevels(AudioFrame::kMixerSourceId, *m_outputConvertor, channels, mute);
    }
    // The noise is added after the conversion and the level notice, and only to 16-bit data;
    // length is in bytes, so half of it is the number of values.
    if (m_addNoise && out->sampleFormat == SampleFormat::Int16Le && out->data)
        AudioConvert_AddNoise_16le(reinterpret_cast<int16_t*>(out->data), int(out->length / 2));
    SendPacket(out.release(), 1);
}

// The notice is built here, while the caller's lock protects the convertor, and only then handed
// to the Qt thread. Without root services no levels are reported.
void MixerCommander::postLevels(int sourceId, const AudioFrameConvertor& convertor, int channels, bool mute) {
    if (RootServices* root = RootServices::of(this))
        root->execCommandInQtThread(makeAudioLevelNotice(convertor, sourceId, channels, mute, m_overloadThreshold));
}

// Sends what is left up to the furthest source, so the longest tail is kept and shorter sources
// end in silence; regular output follows the slowest instead. Takes both locks itself.
void MixerCommander::SendMixerRest() {
    std::lock_guard<Mutex> output(m_outputLock);
    std::unique_ptr<AudioFrame> rest;
    {
        std::lock_guard<Mutex> hold(m_lock);
        bool any = false;
        int64_t furthest = 0;
        for (int id = 0; id < kSources; ++id) {
            if (!m_enabled[size_t(id)])
                continue;
            furthest = any ? std::max(furthest, m_positions[size_t(id)]) : m_positions[size_t(id)];
            any = true;
        }
        if (!any)
            return;
        // With all sources disabled, a stop that follows a flush finds nothing enabled and sends
        // nothing twice.
        m_enabled.fill(false);
        if (furthest <= 0)
            return;
        const int64_t values = furthest - m_emitted;
        DebugLog("MixerCommander::OnStopCommandPacket Send rest Mixer audio (%d)", values);
        // A remainder of 100 values or fewer is dropped.
        if (values > 100)
            rest = GetMixedAudio(values);
    }
    // The rest goes out as it is: master gain and mute travel in its header.
    if (rest)
        SendPacket(rest.release(), 1);
}

// Counts interleaved values, so in stereo it is twice the number of sample frames.
int64_t MixerCommander::emittedCount() {
    std::lock_guard<Mutex> hold(m_lock);
    return m_emitted;
}

int64_t MixerCommander::sourcePosition(int sourceId) {
    std::lock_guard<Mutex> hold(m_lock);
    // An id out of range answers 0, the same as a source that has delivered nothing.
    return sourceId >= 0 && sourceId < kSources ? m_positions[size_t(sourceId)] : 0;
}

bool MixerCommander::isSourceEnabled(int sourceId) {
    std::lock_guard<Mutex> hold(m_lock);
    return sourceId >= 0 && sourceId < kSources && m_enabled[size_t(sourceId)];
}

int64_t MixerCommander::accumulatorLength() {
    std::lock_guard<Mutex> hold(m_lock);
    return m_length;
}

// The total since the last start or restart request, whichever came later.
double MixerCommander::forcedOutputTotal() {
    std::lock_guard<Mutex> hold(m_lock);
    return m_forcedTotal;
}

int MixerCommander::outputSampleRate() {
    std::lock_guard<Mutex> hold(m_lock);
    return m_rate;
}

int MixerCommander::outputChannelCount() {
    std::lock_guard<Mutex> hold(m_lock);
    return m_channels;
}

double MixerCommander::masterGain() {
    std::lock_guard<Mutex> hold(m_lock);
    return m_masterGain;
}
