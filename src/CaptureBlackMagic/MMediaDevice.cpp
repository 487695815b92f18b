/*
 * Adapts an mmedia capture device to the capture interface used by the rest of the program. The
 * constructor walks the device's inputs and modes once and caches them by index; later selections,
 * queries and the stored configuration are resolved against those lists. Start checks the stream
 * format and copies it into the observer, whose callbacks turn device times into milliseconds and
 * pass buffers to the video and audio handlers. m_started and the observer's format change under
 * both the video and the audio lock, while each callback takes only its own.
 */
#include "CaptureBlackMagic/MMediaDevice.h"

#include "Control/DebugLog.h"
#include "settings/XmlChunk.h"
#include "utils/include/base/NumCoding.h"

#include <climits>
#include <exception>
#include <map>
#include <mutex>

namespace {

bool has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The shortest row the capture path reads for a picture of this width.
uint64_t leastRowBytes(VideoFrame::Format format, int32_t width) {
    switch (format) {
    case VideoFrame::RGB32:
        return uint64_t(width) * 4;
    case VideoFrame::V210:
        // Whole blocks of 48 pixels, 128 bytes each, rounded up: 1920 pixels give 40 blocks and
        // 5120 bytes, 1280 give 27 blocks and 3456 bytes.
        return (uint64_t(width) + 47) / 48 * 128;
    default:
        return uint64_t(width) * 2;
    }
}

} // namespace

// The first match wins, so the order of the tests matters. "DVI" must come before "DV", which it
// contains. "SDTI" does not contain "SDI" and so is not caught by the first test. The search is
// case-sensitive.
SVideoInputInfo::EType MMediaDevice::videoInputKind(const std::string& name) {
    if (has(name, "SDI"))
        return has(name, "Optical") ? SVideoInputInfo::OpticalSDI : SVideoInputInfo::SDI;
    if (has(name, "HDMI"))
        return SVideoInputInfo::HDMI;
    if (has(name, "S-Video"))
        return SVideoInputInfo::SVideo;
    if (has(name, "Component"))
        return SVideoInputInfo::Component;
    if (has(name, "Composite"))
        return SVideoInputInfo::Composite;
    if (has(name, "DVI"))
        return SVideoInputInfo::DVI;
    if (has(name, "SDTI"))
        return SVideoInputInfo::SDTI;
    if (has(name, "DV"))
        return has(name, "1394") ? SVideoInputInfo::DV1394 : SVideoInputInfo::Other;
    return SVideoInputInfo::Other;
}

// Goes by the first match, like videoInputKind: "SDI Embedded" is SDI, and the Embedded kind is
// left for names with none of the earlier words. A "DV" name without "1394" goes on to the later
// tests.
SAudioInputInfo::EType MMediaDevice::audioInputKind(const std::string& name) {
    if (has(name, "SDI"))
        return SAudioInputInfo::SDI;
    if (has(name, "HDMI"))
        return SAudioInputInfo::HDMI;
    if (has(name, "AES/EBU"))
        return SAudioInputInfo::AESEBU;
    if (has(name, "Analog"))
        return has(name, "XLR")   ? SAudioInputInfo::AnalogXLR
               : has(name, "RCA") ? SAudioInputInfo::AnalogRCA
                                  : SAudioInputInfo::Analog;
    if (has(name, "S/PDIF"))
        return has(name, "Optical") ? SAudioInputInfo::SPDIFOptical : SAudioInputInfo::SPDIF;
    if (has(name, "DV") && has(name, "1394"))
        return SAudioInputInfo::DV1394;
    if (has(name, "Embedded"))
        return SAudioInputInfo::Embedded;
    return SAudioInputInfo::Other;
}

MMediaDevice::MMediaDevice(mmedia::ICaptureDevice* device) : m_observer(*this), m_device(device) {
    m_VideoHandler.SetName("CaptureCard_VideoCallback");
    m_AudioHandler.SetName("CaptureCard_AudioCallback");
    m_AudioGrabbing = false;
    // The reference is held until the destructor. When listInputs throws, the destructor does not
    // run for the half-built object, so the handler below has to give the reference back.
    m_device->AddDeviceRef();
    try {
        listInputs();
    } catch (...) {
        m_device->DropDeviceRef();
        throw;
    }
}

// Fills the caches by selecting each input and mode in turn, because the device describes only
// what is currently selected. The ids given out are the positions in the device's own lists, so
// m_audioInputs and m_mediaTypes must stay parallel to m_videoInputs.
void MMediaDevice::listInputs() {
    m_device->QueryName(m_name);
    m_device->QueryId(m_id);
    std::vector<std::string> inputs;
    m_device->ListVideoInputs(inputs);
    m_audioInputs.resize(inputs.size());
    m_mediaTypes.resize(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        m_videoInputs.push_back({int64_t(i), inputs[i], videoInputKind(inputs[i])});
        m_device->SelectVideoInput(int(i));
        std::vector<std::string> audio;
        m_device->ListAudioInputs(audio);
        for (size_t a = 0; a < audio.size(); ++a)
            m_audioInputs[i].push_back({int64_t(a), audio[a], audioInputKind(audio[a])});
        // An audio input is chosen before the modes are walked, so the stream queries below run
        // with one selected.
        if (!audio.empty())
            m_device->SelectAudioInput(0);
        std::vector<std::string> modes;
        m_device->ListVideoModes(modes);
        for (size_t m = 0; m < modes.size(); ++m) {
            m_device->SelectVideoMode(int(m));
            mmedia::SVideoInfo video;
            mmedia::SAudioInfo sound;
            // The stream info belongs to the mode selected just above; only its video part is kept
            // with the media type.
            m_device->QueryStreamInfo(video, sound);
            m_mediaTypes[i].push_back(std::make_shared<MMediaMediaType>(int(m), modes[m], video));
        }
        m_device->SelectVideoMode(0);
    }
    m_device->SelectVideoInput(0);
}

MMediaDevice::~MMediaDevice() {
    // Stop still calls the device and ends the callbacks into m_observer, so it must come before
    // the reference is dropped.
    Stop();
    m_device->DropDeviceRef();
}

// Turns a failing query into -1. Callers that use the result as an index put it through validInput
// first.
int MMediaDevice::currentVideoInput() {
    try {
        return m_device->CurrentVideoInput();
    } catch (const std::exception& e) {
        DebugLog("MMediaDevice: \"%s\" does not tell its video input (%s)", m_name, e.what());
        return -1;
    }
}

bool MMediaDevice::ActivateVideoInput(int64_t id) {
    // Checked before the id is narrowed to int and used as an index into the audio lists.
    if (!validInput(id)) {
        DebugLog("MMediaDevice: \"%s\" has no video input %ld", m_name, long(id));
        return false;
    }
    try {
        m_device->SelectVideoInput(int(id));
        // An audio input that is already selected is kept; the first one is chosen only when the
        // device reports none.
        if (!m_audioInputs[size_t(id)].empty() && m_device->CurrentAudioInput() < 0)
            m_device->SelectAudioInput(0);
    } catch (const std::exception& e) {
        DebugLog("MMediaDevice: \"%s\" refused video input %ld (%s)", m_name, long(id), e.what());
        return false;
    }
    return true;
}

int64_t MMediaDevice::GetActiveVideoInput() {
    return currentVideoInput();
}

// Replaces the caller's list, unlike GetVideoInputMediaTypes, which appends to it. The list is
// empty when the current input is unknown.
void MMediaDevice::GetAudioInputs(std::vector<SAudioInputInfo>& inputs) {
    const int input = currentVideoInput();
    inputs = validInput(input) ? m_audioInputs[size_t(input)] : std::vector<SAudioInputInfo>{};
}

bool MMediaDevice::ActivateAudioInput(int64_t id) {
    try {
        // Whether the current input offers this audio input is left to the device, whose exception
        // becomes false.
        m_device->SelectAudioInput(int(id));
    } catch (const std::exception& e) {
        DebugLog("MMediaDevice: \"%s\" refused audio input %ld (%s)", m_name, long(id), e.what());
        return false;
    }
    return true;
}

int64_t MMediaDevice::GetActiveAudioInput() {
    try {
        return m_device->CurrentAudioInput();
    } catch (const std::exception& e) {
        DebugLog("MMediaDevice: \"%s\" does not tell its audio input (%s)", m_name, e.what());
        return -1;
    }
}

bool MMediaDevice::GetVideoInputMediaTypes(int64_t inputId,
                                           std::vector<std::shared_ptr<MediaTypeBase>>& types) {
    if (!validInput(inputId))
        return false;
    const std::vector<std::shared_ptr<MediaTypeBase>>& list = m_mediaTypes[size_t(inputId)];
    // The cached objects themselves are shared with the caller, not copies of them.
    types.insert(types.end(), list.begin(), list.end());
    return true;
}

bool MMediaDevice::SetMediaType(const std::shared_ptr<MediaTypeBase>& type) {
    // A null pointer or a media type of another class gives null here and is refused. Only the
    // index of the mode is used afterwards, so the type should come from the list of the input now
    // selected.
    const auto mode = std::dynamic_pointer_cast<MMediaMediaType>(type);
    if (!mode)
        return false;
    try {
        m_device->SelectVideoMode(mode->index());
    } catch (const std::exception& e) {
        DebugLog("MMediaDevice: \"%s\" refused video mode %d (%s)", m_name, mode->index(), e.what());
        return false;
    }
    return true;
}

std::shared_ptr<MediaTypeBase> MMediaDevice::GetMediaType() {
    const int input = currentVideoInput();
    if (!validInput(input))
        return nullptr;
    // Stays -1 if the query throws, which the range test at the end turns into a null result.
    int mode = -1;
    try {
        mode = m_device->CurrentVideoMode();
    } catch (const std::exception& e) {
        DebugLog("MMediaDevice: \"%s\" does not tell its video mode (%s)", m_name, e.what());
    }
    const std::vector<std::shared_ptr<MediaTypeBase>>& list = m_mediaTypes[size_t(input)];
    return mode >= 0 && size_t(mode) < list.size() ? list[size_t(mode)] : nullptr;
}

std::string MMediaDevice::SerializeConfig() {
    // A negative current index (nothing selected) is stored as an empty value.
    const auto item = [](std::string& chunk, const char* name, int64_t value) {
        std::string digits;
        base::AppendDecimalUnsignedNum(digits, value, 1);
        settings::SerializeItemToXmlChunk(chunk, name, digits);
    };
    // A device that does not tell its mode leaves -1, so the configuration is still written, with
    // that item empty.
    int mode = -1;
    try {
        mode = m_device->CurrentVideoMode();
    } catch (const std::exception&) {
    }
    std::string chunk;
    settings::InitSerializeToXmlChunk(chunk, kChunkTag);
    // UnserializeConfig reads these three names back, so a change here must be made there too.
    item(chunk, "MediaInputIndex", GetActiveVideoInput());
    item(chunk, "MediaStdIndex", mode);
    item(chunk, "AudioSrcIndex", GetActiveAudioInput());
    return chunk;
}

bool MMediaDevice::UnserializeConfig(const char* chunk, size_t length) {
    std::string tag;
    std::map<std::string, std::string> items;
    try {
        settings::UnserializeItemsFromXmlChunk(chunk, length, tag, items);
    } catch (const settings::CXmlChunkBadFormat&) {
        DebugLog("MMediaDevice: \"%s\": the stored configuration is not a chunk", m_name);
        return false;
    }
    if (tag != kChunkTag)
        return false;
    const auto read = [&](const char* name, int& value) {
        // A name the chunk lacks is inserted with empty text, so it is parsed like an empty item.
        const std::string& text = items[name];
        base::ReadAsciiDecimalNumber(text.begin(), text.end(), value);
    };
    int input = 0;
    int mode = 0;
    // -1 means no audio input is to be selected.
    int audio = -1;
    try {
        read("MediaInputIndex", input);
        read("MediaStdIndex", mode);
        // Looked up with find, because items[] would create the row and hide the difference
        // between a missing item and an empty one. An empty one leaves audio at -1; a missing one
        // still goes through read.
        const auto stored = items.find("AudioSrcIndex");
        // Present but empty: stored while the device had no audio input.
        if (stored == items.end() || !stored->second.empty())
            read("AudioSrcIndex", audio);
    } catch (const base::CParseError& e) {
        DebugLog("MMediaDevice: \"%s\": the stored configuration does not read (%s)", m_name, e.what());
        return false;
    }
    // The selection is checked as a whole before the device is touched, so a stale configuration
    // leaves the device as it was. validInput comes first because the other tests index by input.
    // A negative mode becomes a huge size_t and is refused; with 3 modes, 0 to 2 pass.
    if (!validInput(input) || size_t(mode) >= m_mediaTypes[size_t(input)].size() ||
        (audio >= 0 && size_t(audio) >= m_audioInputs[size_t(input)].size())) {
        DebugLog("MMediaDevice: \"%s\": the stored input %d, mode %d or audio input %d is not offered",
                 m_name, input, mode, audio);
        return false;
    }
    try {
        // The input goes first, since the mode and audio indexes count within that input's lists.
        m_device->SelectVideoInput(input);
        m_device->SelectVideoMode(mode);
        if (audio >= 0)
            m_device->SelectAudioInput(audio);
    } catch (const std::exception& e) {
        DebugLog("MMediaDevice: \"%s\" refused the stored selection (%s)", m_name, e.what());
        return false;
    }
    return true;
}

bool MMediaDevice::Start() {
    if (m_started)
        return true;
    mmedia::SVideoInfo video;
    mmedia::SAudioInfo audio;
    try {
        m_device->QueryStreamInfo(video, audio);
    } catch (const std::exception& e) {
        DebugLog("MMediaDevice: \"%s\" does not tell its stream format (%s)", m_name, e.what());
        return false;
    }
    const VideoFrame::Format format = MMediaMediaType::videoFormatOf(video.format);
    // The channel count sits in bits 8 to 15: a format of 0x0210 gives 2 channels.
    const int32_t channels = int32_t((audio.format >> 8) & 0xFF);
    // The sides must fit the observer's int32_t fields, and the time scale is what OnVideoFrame
    // divides by.
    if (format == VideoFrame::None || video.width == 0 || video.height == 0 || video.width > INT_MAX ||
        video.height > INT_MAX || video.timeScale == 0) {
        DebugLog("MMediaDevice: \"%s\" cannot start: pixel format code 0x%x, %ux%u, time scale %u", m_name,
                 video.format & 0xFFFF, video.width, video.height, video.timeScale);
        return false;
    }
    // Checked only when there is sound, so a picture-only stream starts with zeros here. Both
    // values are used as divisors later.
    if (channels > 0 && (audio.timeScale == 0 || audio.divisor == 0)) {
        DebugLog("MMediaDevice: \"%s\" cannot start: audio time scale %u, divisor %u", m_name,
                 audio.timeScale, audio.divisor);
        return false;
    }
    {
        // Video lock first, then audio, as in Stop; taking them the other way round in one place
        // could deadlock.
        std::lock_guard<Mutex> videoLock(m_VideoLock);
        std::lock_guard<Mutex> audioLock(m_AudioLock);
        m_VideoHandler.Start(4);
        m_VideoHandler.InitForCaptureCard();
        m_AudioHandler.Start(4);
        m_AudioHandler.InitForCaptureCard();
        m_AudioHandler.EnableChannelsDrop(true);
        m_observer.width = int32_t(video.width);
        m_observer.height = int32_t(video.height);
        m_observer.format = format;
        // A value of 2 in bits 24 to 27 marks rows stored from the bottom up.
        m_observer.bottomUp = ((video.format >> 24) & 0xF) == 2;
        m_observer.videoTimeScale = video.timeScale;
        m_observer.channels = channels;
        m_observer.sampleFormat = MMediaMediaType::sampleFormatOf(audio.format);
        // The division drops any remainder: a time scale of 96000 with divisor 2 gives 48000.
        // Without channels it is skipped, as the divisor may then be 0.
        m_observer.sampleRate = channels > 0 ? int32_t(audio.timeScale / audio.divisor) : 0;
        m_observer.audioTimeScale = audio.timeScale;
        m_started = true;
    }
    try {
        // Called after the block above has ended. The first callback may come at once: it needs
        // the observer filled in and m_started set, and it must be able to take a lock.
        m_device->BeginCapture(&m_observer);
    } catch (const std::exception& e) {
        DebugLog("MMediaDevice: \"%s\" did not begin capturing (%s)", m_name, e.what());
        // Undoes the handler starts and clears m_started, so a later Start can try again.
        Stop();
        return false;
    }
    return true;
}

void MMediaDevice::Stop() {
    if (!m_started)
        return;
    try {
        // Must run without the locks: a callback under way needs one to finish, and a device that
        // waits for it here would otherwise wait forever.
        m_device->EndCapture();
    } catch (const std::exception& e) {
        DebugLog("MMediaDevice: \"%s\" did not end capturing (%s)", m_name, e.what());
    }
    std::lock_guard<Mutex> videoLock(m_VideoLock);
    std::lock_guard<Mutex> audioLock(m_AudioLock);
    // A callback that was waiting for a lock sees this once it gets in and returns without
    // touching the stopped handlers.
    m_started = false;
    m_observer.format = VideoFrame::None;
    m_observer.channels = 0;
    m_VideoHandler.Stop();
    m_AudioHandler.Stop();
}

void MMediaDevice::CObserver::OnVideoFrame(int64_t time, const void* data, uint32_t bytesPerRow) {
    // Held until the handler returns, so Stop cannot stop the handler in the middle of a picture.
    std::lock_guard<Mutex> lock(m_owner.m_VideoLock);
    if (!m_owner.m_started)
        return;
    // Computed in 64 bits and then compared with INT_MAX, because the handler takes the size as an
    // int. Rows of 3840 bytes and 1080 lines make 4147200.
    const uint64_t size = uint64_t(bytesPerRow) * uint64_t(height);
    if (!data || bytesPerRow < leastRowBytes(format, width) || size > uint64_t(INT_MAX)) {
        m_videoLog.log("MMediaDevice: \"%s\": picture dropped (%s, %u bytes a row for %d pixels)",
                       m_owner.m_name, data ? "rows too short" : "no data", bytesPerRow, width);
        return;
    }
    // Device ticks to milliseconds: time 50 at a scale of 25 is 2000 ms. Start has refused a scale
    // of 0.
    const double timeMs = double(time) * 1000.0 / double(videoTimeScale);
    m_owner.m_VideoHandler.ProcessCallback(timeMs);
    m_owner.m_VideoHandler.ProcessVideoFrameCallback(timeMs, int(size), data, width, height, format,
                                                     int(bytesPerRow), bottomUp, nullptr);
}

void MMediaDevice::CObserver::OnAudioSamples(int64_t time, const void* data, uint32_t frames) {
    std::lock_guard<Mutex> lock(m_owner.m_AudioLock);
    // Sound that arrives while grabbing is off, as it is after construction, is dropped without a
    // log entry.
    if (!m_owner.m_started || !m_owner.m_AudioGrabbing)
        return;
    // 1024 frames of 2 channels at 16 bits make 4096 bytes.
    const uint64_t size =
        uint64_t(frames) * uint64_t(channels) * uint64_t(sampleFormatBits(sampleFormat)) / 8;
    if (!data || channels <= 0 || frames == 0 || sampleFormat == SampleFormat::Invalid ||
        size > uint64_t(INT_MAX)) {
        m_audioLog.log("MMediaDevice: \"%s\": sound dropped (%u frames of %d channels, format %d)",
                       m_owner.m_name, frames, channels, int(sampleFormat));
        return;
    }
    // The scale cannot be 0 here: Start refuses that when there are channels, and a packet without
    // channels has already returned.
    const double timeMs = double(time) * 1000.0 / double(audioTimeScale);
    m_owner.m_AudioHandler.ProcessCallback(timeMs);
    m_owner.m_AudioHandler.ProcessAudioFrameCallback(timeMs, int(size), data, channels, sampleFormat,
                                                     sampleRate);
}
