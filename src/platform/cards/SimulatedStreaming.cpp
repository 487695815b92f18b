/*
 * Simulates streaming encoder boxes: a hub plugs and unplugs boxes and announces them on its own
 * thread, and each box's input encodes a test picture and two tones on a capture thread. A client
 * installs a callback through a discovery object, asks an arrived box for its input, chooses an
 * encoding mode, sets a packet callback and starts capture. H.264 NAL units and ADTS audio frames
 * then reach that callback, while mode changes travel back through the hub's queue. The input's
 * lock may be held when the hub's is taken, so hub code must not call into an input's locking
 * methods under its own lock.
 */
#include "platform/cards/SimulatedStreaming.h"

#include "platform/cards/SimulatedBoxPattern.h"
#include "platform/cards/StreamingApi.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One frame lasts duration / scale seconds: 1001 / 30000 is about 29.97 frames a second.
// Interlaced modes are listed by frames, not fields.
struct ModeTiming {
    uint32_t code;
    int width, height;
    int64_t duration, scale;
};

constexpr ModeTiming kBoxModes[] = {
    {FourCC("ntsc"), 720, 486, 1001, 30000},   {FourCC("pal "), 720, 576, 1000, 25000},
    {FourCC("Hi50"), 1920, 1080, 1000, 25000}, {FourCC("Hi59"), 1920, 1080, 1001, 30000},
    {FourCC("Hp25"), 1920, 1080, 1000, 25000}, {FourCC("Hp29"), 1920, 1080, 1001, 30000},
    {FourCC("Hp30"), 1920, 1080, 1000, 30000}, {FourCC("hp50"), 1280, 720, 1000, 50000},
    {FourCC("hp59"), 1280, 720, 1001, 60000},  {FourCC("hp60"), 1280, 720, 1000, 60000},
};

// Null means the box does not know the mode: the input then reports an unknown mode and refuses to
// start. A result points into the static table and needs no release.
const ModeTiming* findBoxMode(uint32_t code) {
    for (const ModeTiming& m : kBoxModes)
        if (m.code == code)
            return &m;
    return nullptr;
}

constexpr const char* kNativePreset = "Native (Progressive)";
// Shared by the encoder, the tones and the play times. The ADTS header carries this rate as an
// index of its own, so both must change together.
constexpr int64_t kAudioRate = 48000;

// The settings of one encoding, both as a preset and as an editable copy. Not locked, so a capture
// run works from a copy taken at its start.
class SimEncodingMode : public CardRefCounted<IBMDStreamingMutableVideoEncodingMode> {
public:
    SimEncodingMode(std::string name, long width, long height)
        : m_name(std::move(name)), m_width(width), m_height(height) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        // The read-only interface is a base of the mutable one, so it is answered here and the
        // mutable one by the common helper.
        if (object && iid == IID_IBMDStreamingVideoEncodingMode) {
            AddRef();
            *object = static_cast<IBMDStreamingVideoEncodingMode*>(this);
            return S_OK;
        }
        return answer(iid, object, IID_IBMDStreamingMutableVideoEncodingMode);
    }
    HRESULT GetName(const char** name) override {
        if (!name)
            return E_POINTER;
        *name = m_name.c_str();
        return S_OK;
    }
    long GetDestWidth() override { return m_width; }
    long GetDestHeight() override { return m_height; }
    // An unknown flag reads as false with S_OK, while GetInt and the setters refuse an unknown id.
    HRESULT GetFlag(BMDStreamingEncodingModePropertyID id, bool* value) override {
        if (!value)
            return E_POINTER;
        *value = id == bmdStreamingEncodingPropertyH264HighProfile
                     ? m_high
                     : id == bmdStreamingEncodingPropertyH264HasBFrames && m_bFrames;
        return S_OK;
    }
    HRESULT GetInt(BMDStreamingEncodingModePropertyID id, int64_t* value) override {
        if (!value)
            return E_POINTER;
        if (id == bmdStreamingEncodingPropertyVideoBitRateKbps)
            *value = m_videoKbps;
        else if (id == bmdStreamingEncodingPropertyAudioBitRateKbps)
            *value = m_audioKbps;
        else if (id == bmdStreamingEncodingPropertyAudioChannelCount)
            *value = m_channels;
        else if (id == bmdStreamingEncodingPropertyAudioSampleRate)
            *value = m_rate;
        else
            return E_INVALIDARG;
        return S_OK;
    }
    HRESULT CreateMutableVideoEncodingMode(IBMDStreamingMutableVideoEncodingMode** copy) override {
        if (!copy)
            return E_POINTER;
        *copy = new SimEncodingMode(*this);
        return S_OK;
    }
    HRESULT SetFlag(BMDStreamingEncodingModePropertyID id, bool value) override {
        if (id == bmdStreamingEncodingPropertyH264HighProfile)
            m_high = value;
        else if (id == bmdStreamingEncodingPropertyH264HasBFrames)
            m_bFrames = value;
        else
            return E_INVALIDARG;
        return S_OK;
    }
    HRESULT SetInt(BMDStreamingEncodingModePropertyID id, int64_t value) override {
        if (id == bmdStreamingEncodingPropertyVideoBitRateKbps)
            m_videoKbps = value;
        else if (id == bmdStreamingEncodingPropertyAudioBitRateKbps)
            m_audioKbps = value;
        else if (id == bmdStreamingEncodingPropertyAudioChannelCount)
            m_channels = value;
        else if (id == bmdStreamingEncodingPropertyAudioSampleRate)
            m_rate = value;
        else
            return E_INVALIDARG;
        return S_OK;
    }
    HRESULT SetDestSize(unsigned long width, unsigned long height) override {
        // Zero and sizes above 4096 are refused, leaving the old size. An odd size is lowered by
        // one: 721 becomes 720, which halves evenly for the chroma planes.
        if (width == 0 || height == 0 || width > 4096 || height > 4096)
            return E_INVALIDARG;
        // The box encodes even sizes only.
        m_width = long(width & ~1ul);
        m_height = long(height & ~1ul);
        return S_OK;
    }

    // The count is default-constructed and not copied, so the copy starts with its own reference
    // and not with those of the original's holders.
    SimEncodingMode(const SimEncodingMode& other)
        : CardRefCounted(), m_name(other.m_name), m_width(other.m_width), m_height(other.m_height),
          m_high(other.m_high), m_bFrames(other.m_bFrames), m_videoKbps(other.m_videoKbps),
          m_audioKbps(other.m_audioKbps), m_channels(other.m_channels), m_rate(other.m_rate) {}

    int64_t videoKbps() const { return m_videoKbps; }
    int64_t audioKbps() const { return m_audioKbps; }
    bool bFrames() const { return m_bFrames; }

private:
    std::string m_name;
    long m_width, m_height;
    bool m_high = false;
    bool m_bFrames = true;
    int64_t m_videoKbps = 3000;
    int64_t m_audioKbps = 96;
    int64_t m_channels = 2;
    int64_t m_rate = 48000;
};

// Owns one reference to each preset. Next passes that reference to the caller and moves on; after
// the last one it gives null and S_FALSE.
class SimPresetIterator : public CardRefCounted<IBMDStreamingVideoEncodingModePresetIterator> {
public:
    explicit SimPresetIterator(std::vector<SimEncodingMode*> presets) : m_presets(std::move(presets)) {}
    ~SimPresetIterator() override {
        // Starts at m_next because the presets before it now belong to the callers that took them.
        for (size_t i = m_next; i < m_presets.size(); ++i)
            m_presets[i]->Release();
    }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return answer(iid, object, IID_IBMDStreamingVideoEncodingModePresetIterator);
    }
    HRESULT Next(IBMDStreamingVideoEncodingMode** mode) override {
        if (!mode)
            return E_POINTER;
        *mode = nullptr;
        if (m_next >= m_presets.size())
            return S_FALSE;
        *mode = m_presets[m_next++];
        return S_OK;
    }

private:
    std::vector<SimEncodingMode*> m_presets;
    size_t m_next = 0;
};

// Keeps its own copy of the bytes, since the encoder reuses its buffers once the sink returns. The
// pointer from GetBytes stays valid as long as the packet lives.
class SimBytesPacket {
protected:
    explicit SimBytesPacket(const uint8_t* data, size_t size) : m_bytes(data, data + size) {}
    std::vector<uint8_t> m_bytes;
};

class SimNalPacket : public CardRefCounted<IBMDStreamingH264NALPacket>, SimBytesPacket {
public:
    SimNalPacket(const uint8_t* data, size_t size, int64_t time, int64_t scale)
        : SimBytesPacket(data, size), m_time(time), m_scale(scale) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return answer(iid, object, IID_IBMDStreamingH264NALPacket);
    }
    long GetPayloadSize() override { return long(m_bytes.size()); }
    HRESULT GetBytes(void** buffer) override {
        if (!buffer)
            return E_POINTER;
        *buffer = m_bytes.data();
        return S_OK;
    }
    // Converts to the requested ticks per second, multiplying before dividing to keep the
    // fraction. Frame 30 at 1001 / 30000 has m_time 30030, so at 90000 it gives 90090.
    HRESULT GetDisplayTime(uint64_t requested, uint64_t* time) override {
        if (!time || requested == 0)
            return E_INVALIDARG;
        *time = uint64_t(m_time) * requested / uint64_t(m_scale);
        return S_OK;
    }

private:
    int64_t m_time, m_scale;
};

class SimAudioPacket : public CardRefCounted<IBMDStreamingAudioPacket>, SimBytesPacket {
public:
    SimAudioPacket(const uint8_t* data, size_t size, int64_t samples)
        : SimBytesPacket(data, size), m_samples(samples) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return answer(iid, object, IID_IBMDStreamingAudioPacket);
    }
    long GetPayloadSize() override { return long(m_bytes.size()); }
    HRESULT GetBytes(void** buffer) override {
        if (!buffer)
            return E_POINTER;
        *buffer = m_bytes.data();
        return S_OK;
    }
    // The same conversion from a sample number: sample 1024 at 90000 ticks a second gives 1920.
    HRESULT GetPlayTime(uint64_t requested, uint64_t* time) override {
        if (!time || requested == 0)
            return E_INVALIDARG;
        *time = uint64_t(m_samples) * requested / uint64_t(kAudioRate);
        return S_OK;
    }

private:
    int64_t m_samples;
};

// libx264 and AAC encoders of one capture run, handing out NAL units and ADTS frames.
class SimBoxEncoder {
public:
    using NalSink = std::function<void(const uint8_t*, size_t, int64_t pts)>;
    using AudioSink = std::function<void(const uint8_t*, size_t, int64_t firstSample)>;

    // Called once, before any encoding. On false some of the contexts may be allocated; the
    // destructor frees what there is, as the libav free functions accept null pointers.
    bool open(int width, int height, const ModeTiming& mode, const SimEncodingMode& settings) {
        m_width = width;
        m_height = height;
        const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!h264 || !aac)
            return false;
        m_video = avcodec_alloc_context3(h264);
        m_video->width = width;
        m_video->height = height;
        m_video->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one frame, so a picture's pts is simply its index; the sender multiplies by
        // the duration later.
        m_video->time_base = AVRational{int(mode.duration), int(mode.scale)};
        m_video->framerate = AVRational{int(mode.scale), int(mode.duration)};
        m_video->gop_size = 30;
        // No global header flag is set, so libx264 repeats the parameter sets in the stream and
        // they reach the callback as NAL units.
        m_video->max_b_frames = settings.bFrames() ? 2 : 0;
        m_video->bit_rate = settings.videoKbps() * 1000;
        m_video->thread_count = 1;
        av_opt_set(m_video->priv_data, "preset", "ultrafast", 0);
        av_opt_set(m_video->priv_data, "tune", "zerolatency", 0);
        if (avcodec_open2(m_video, h264, nullptr) < 0)
            return false;
        m_audio = avcodec_alloc_context3(aac);
        m_audio->sample_rate = int(kAudioRate);
        av_channel_layout_default(&m_audio->ch_layout, 2);
        // Planar float: each channel has its own plane, which encodeAudio fills separately.
        m_audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_audio->bit_rate = settings.audioKbps() * 1000;
        if (avcodec_open2(m_audio, aac, nullptr) < 0)
            return false;
        m_picture = av_frame_alloc();
        m_picture->width = width;
        m_picture->height = height;
        m_picture->format = AV_PIX_FMT_YUV420P;
        m_samples = av_frame_alloc();
        // The encoder is fed blocks of its own frame size, so this must come after it is opened.
        m_samples->nb_samples = m_audio->frame_size;
        m_samples->format = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_copy(&m_samples->ch_layout, &m_audio->ch_layout);
        m_packet = av_packet_alloc();
        // A full luma plane and two chroma planes of a quarter each: 720 x 486 takes 524880 bytes.
        m_planes.resize(size_t(width) * size_t(height) * 3 / 2);
        return av_frame_get_buffer(m_picture, 0) >= 0 && av_frame_get_buffer(m_samples, 0) >= 0;
    }
    ~SimBoxEncoder() {
        avcodec_free_context(&m_video);
        avcodec_free_context(&m_audio);
        av_frame_free(&m_picture);
        av_frame_free(&m_samples);
        av_packet_free(&m_packet);
    }

    void encodeFrame(int64_t index, const NalSink& sink) {
        FillSimulatedBoxPicture(index, m_width, m_height, m_planes.data());
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame a fresh one if so, and the old picture is not overwritten.
        if (av_frame_make_writable(m_picture) < 0)
            return;
        const uint8_t* plane = m_planes.data();
        // The source planes are packed, but the frame's rows may be padded to linesize, so the
        // copy goes row by row.
        for (int p = 0; p < 3; ++p) {
            const int w = p ? m_width / 2 : m_width;
            const int h = p ? m_height / 2 : m_height;
            for (int r = 0; r < h; ++r)
                std::memcpy(m_picture->data[p] + r * m_picture->linesize[p], plane + r * w, size_t(w));
            plane += size_t(w) * size_t(h);
        }
        m_picture->pts = index;
        if (avcodec_send_frame(m_video, m_picture) < 0)
            return;
        // One picture may give no packet or several, and a packet may belong to an earlier
        // picture. The time is therefore taken from the packet and not from index.
        while (avcodec_receive_packet(m_video, m_packet) == 0) {
            splitNals(m_packet->data, size_t(m_packet->size), m_packet->pts, sink);
            av_packet_unref(m_packet);
        }
    }

    // Encodes every whole AAC frame of the samples up to `untilSample`.
    void encodeAudio(int64_t untilSample, const AudioSink& sink) {
        const int n = m_audio->frame_size;
        // Samples short of a whole frame wait for a later call. With 1024-sample frames and a
        // limit of 1601, one frame is encoded; at the next limit, 3203, two more follow.
        while (m_nextSample + n <= untilSample) {
            if (av_frame_make_writable(m_samples) < 0)
                return;
            auto* left = reinterpret_cast<float*>(m_samples->data[0]);
            auto* right = reinterpret_cast<float*>(m_samples->data[1]);
            for (int i = 0; i < n; ++i) {
                // Time comes from the running sample number, so the tones continue without a jump
                // between frames: 440 Hz left, 660 Hz right.
                const double t = double(m_nextSample + i) / double(kAudioRate);
                left[i] = float(0.3 * std::sin(2.0 * M_PI * 440.0 * t));
                right[i] = float(0.3 * std::sin(2.0 * M_PI * 660.0 * t));
            }
            m_samples->pts = m_nextSample;
            m_nextSample += n;
            if (avcodec_send_frame(m_audio, m_samples) < 0)
                return;
            while (avcodec_receive_packet(m_audio, m_packet) == 0) {
                // Times count the packets that came out, not the blocks put in, so the first
                // packet starts at sample 0 even when the encoder holds blocks back.
                sendAdts(m_packet->data, size_t(m_packet->size), m_audioFrames++ * n, sink);
                av_packet_unref(m_packet);
            }
        }
    }

private:
    // Cuts a byte stream at its 00 00 01 start codes and hands on each unit without them. For 00
    // 00 00 01 67 AA 00 00 00 01 68 the sink gets 67 AA, then 68.
    static void splitNals(const uint8_t* data, size_t size, int64_t pts, const NalSink& sink) {
        size_t i = 0;
        auto startCode = [&](size_t at) {
            return at + 3 <= size && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1;
        };
        // Skips what precedes the first start code, including the extra zero of a four-byte one.
        while (i < size && !startCode(i))
            ++i;
        while (i < size) {
            const size_t begin = i + 3;
            size_t end = begin;
            while (end < size && !startCode(end))
                ++end;
            size_t last = end;
            // An H.264 NAL unit does not end in a zero byte, so a zero before the next start code
            // is not payload. At the end of the data nothing is cut.
            if (end < size && last > begin && data[last - 1] == 0)
                --last; // the zero byte of a four-byte start code
            if (last > begin)
                sink(data + begin, last - begin, pts);
            i = end;
        }
    }

    // The AAC encoder gives raw frames, so each gets a seven-byte ADTS header without checksum.
    // The sink must copy the bytes: m_adts is reused for the next frame.
    void sendAdts(const uint8_t* payload, size_t size, int64_t firstSample, const AudioSink& sink) {
        const size_t length = size + 7;
        m_adts.resize(length);
        constexpr int kLowComplexity = 1; // object type 2, minus one
        constexpr int k48kHz = 3;
        constexpr int kStereo = 2;
        m_adts[0] = 0xFF;
        m_adts[1] = 0xF1;
        m_adts[2] = uint8_t(kLowComplexity << 6 | k48kHz << 2 | kStereo >> 2);
        // The frame length includes the header and is spread over 13 bits in three bytes, so it
        // must stay below 8192. A 256-byte payload gives 263: bytes 3 to 5 become 80, 20 and FF in
        // hex.
        m_adts[3] = uint8_t((kStereo & 3) << 6 | int(length >> 11));
        m_adts[4] = uint8_t((length >> 3) & 0xFF);
        m_adts[5] = uint8_t((length & 7) << 5 | 0x1F);
        // The ones here and in the next byte fill the buffer fullness field, which marks a
        // variable bit rate; the last two zero bits mean one AAC block in the frame.
        m_adts[6] = 0xFC;
        std::memcpy(m_adts.data() + 7, payload, size);
        sink(m_adts.data(), length, firstSample);
    }

    int m_width = 0, m_height = 0;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    AVFrame* m_picture = nullptr;
    AVFrame* m_samples = nullptr;
    AVPacket* m_packet = nullptr;
    std::vector<uint8_t> m_planes;
    std::vector<uint8_t> m_adts;
    int64_t m_nextSample = 0;
    int64_t m_audioFrames = 0;
};

using ModeNotice = std::function<void(BMDStreamingDeviceMode)>;

// The encoding side of a box. m_lock guards the mode, the callback and the run flags; packets go
// out on m_thread with the lock free.
class SimStreamingInput : public CardRefCounted<IBMDStreamingDeviceInput> {
public:
    SimStreamingInput(const SimulatedBoxDescription& box, ModeNotice notice)
        : m_box(box), m_notice(std::move(notice)) {}
    ~SimStreamingInput() override {
        // First, because the capture thread still uses the callback and the mode released below.
        halt();
        if (m_callback)
            m_callback->Release();
        if (m_mode)
            m_mode->Release();
    }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return answer(iid, object, IID_IBMDStreamingDeviceInput);
    }
    HRESULT GetCurrentDetectedVideoInputMode(BMDDisplayMode* mode) override {
        if (!mode)
            return E_POINTER;
        *mode = findBoxMode(m_box.mode) ? m_box.mode : bmdModeUnknown;
        return S_OK;
    }
    HRESULT
    GetVideoEncodingModePresetIterator(BMDDisplayMode inputMode,
                                       IBMDStreamingVideoEncodingModePresetIterator** iterator) override {
        if (!iterator)
            return E_POINTER;
        const ModeTiming* mode = findBoxMode(inputMode);
        if (!mode)
            return E_INVALIDARG;
        // A preset size in the box description replaces the input's own; zero means the input's.
        const long w = m_box.presetWidth ? m_box.presetWidth : mode->width;
        const long h = m_box.presetHeight ? m_box.presetHeight : mode->height;
        *iterator = new SimPresetIterator(
            {new SimEncodingMode("iPod/iPhone", 320, 240), new SimEncodingMode(kNativePreset, w, h)});
        return S_OK;
    }
    HRESULT SetVideoEncodingMode(IBMDStreamingVideoEncodingMode* mode) override {
        // Accepts just this simulation's own modes, since the encoder reads settings beyond the
        // interface. Null fails the cast too.
        auto* ours = dynamic_cast<SimEncodingMode*>(mode);
        if (!ours)
            return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_running)
            return E_ACCESSDENIED;
        // The new reference is taken before the old one is dropped, so setting the same mode again
        // cannot destroy it.
        ours->AddRef();
        if (m_mode)
            m_mode->Release();
        m_mode = ours;
        return S_OK;
    }
    HRESULT SetCallback(IUnknown* callback) override {
        // Null clears the callback. Otherwise the reference from QueryInterface is kept until it
        // is replaced, and a refused object leaves the old callback in place.
        IBMDStreamingH264InputCallback* input = nullptr;
        if (callback && callback->QueryInterface(IID_IBMDStreamingH264InputCallback,
                                                 reinterpret_cast<void**>(&input)) != S_OK)
            return E_NOINTERFACE;
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_callback)
            m_callback->Release();
        m_callback = input;
        return S_OK;
    }
    HRESULT StartCapture() override {
        std::lock_guard<std::mutex> lock(m_lock);
        // These checks let the capture thread use the mode and the table entry without testing
        // them again.
        if (m_running || !m_mode || !findBoxMode(m_box.mode) || m_unplugged)
            return E_FAIL;
        m_running = true;
        m_stop = false;
        m_thread = std::thread([this] { encode(); });
        // Runs under m_lock and takes the hub's lock inside it. The hub just queues the notice, so
        // the client's callback is not run from here.
        m_notice(bmdStreamingDeviceEncoding);
        return S_OK;
    }
    HRESULT StopCapture() override {
        // Stopping an idle input succeeds without notices. Otherwise the thread has ended before
        // the stopping notice is queued, so no packet follows it.
        if (!halt())
            return S_OK;
        m_notice(bmdStreamingDeviceStopping);
        if (m_box.reportsIdle)
            m_notice(bmdStreamingDeviceIdle);
        return S_OK;
    }
    // An unplugged box stops delivering at once.
    void unplug() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Set before the run is ended, so that a StartCapture in between cannot begin a new
            // one.
            m_unplugged = true;
        }
        halt();
    }

private:
    // Ends the capture thread; false when none ran.
    bool halt() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // m_running means that a thread is waiting to be joined, which also holds when encode
            // has returned early because the encoder did not open.
            if (!m_running)
                return false;
            m_stop = true;
        }
        m_wake.notify_all();
        // Joined with the lock free, as the thread needs it to see m_stop and to fetch the
        // callback. A packet call in progress is waited for, so this must not be reached from the
        // packet callback itself.
        m_thread.join();
        std::lock_guard<std::mutex> lock(m_lock);
        m_running = false;
        return true;
    }

    // Adds a reference for the caller to release, so SetCallback may replace the callback while a
    // packet is being delivered.
    IBMDStreamingH264InputCallback* callback() {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_callback)
            m_callback->AddRef();
        return m_callback;
    }

    // Body of the capture thread: each turn waits for the frame's time, encodes one picture, then
    // the audio up to that picture's end.
    void encode() {
        const ModeTiming mode = *findBoxMode(m_box.mode);
        // Works from a copy, so a client that edits its mode object later does not change this
        // run.
        SimEncodingMode settings(*m_mode);
        SimBoxEncoder encoder;
        if (!encoder.open(int(settings.GetDestWidth()), int(settings.GetDestHeight()), mode, settings))
            return;
        const auto start = std::chrono::steady_clock::now();
        auto sendNal = [&](const uint8_t* data, size_t size, int64_t pts) {
            if (IBMDStreamingH264InputCallback* cb = callback()) {
                // The pts counts frames; times the duration it becomes ticks of the mode's scale.
                // The callback must add a reference to keep the packet, as ours is released right
                // after.
                auto* packet = new SimNalPacket(data, size, pts * mode.duration, mode.scale);
                cb->H264NALPacketArrived(packet);
                packet->Release();
                cb->Release();
            }
        };
        auto sendAudio = [&](const uint8_t* data, size_t size, int64_t firstSample) {
            if (IBMDStreamingH264InputCallback* cb = callback()) {
                auto* packet = new SimAudioPacket(data, size, firstSample);
                cb->H264AudioPacketArrived(packet);
                packet->Release();
                cb->Release();
            }
        };
        for (int64_t k = 0;; ++k) {
            {
                std::unique_lock<std::mutex> lock(m_lock);
                // With a speed of 0 or less there is no pacing and frames come as fast as they are
                // encoded.
                if (m_box.speed > 0) {
                    // Counted from the start of the run, so one slow frame does not delay the
                    // later ones. Frame 60 at 1001 / 30000 and speed 2 is due after 1.001 seconds.
                    const auto deadline =
                        start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(double(k * mode.duration) /
                                                                  double(mode.scale) / m_box.speed));
                    m_wake.wait_until(lock, deadline, [this] { return m_stop; });
                }
                if (m_stop)
                    return;
            }
            encoder.encodeFrame(k, sendNal);
            // The limit is computed afresh from k, so rounding does not add up: at 1001 / 30000 it
            // goes 1601, 3203, 4804.
            encoder.encodeAudio((k + 1) * mode.duration * kAudioRate / mode.scale, sendAudio);
        }
    }

    SimulatedBoxDescription m_box;
    ModeNotice m_notice;
    std::mutex m_lock;
    std::condition_variable m_wake;
    SimEncodingMode* m_mode = nullptr;
    IBMDStreamingH264InputCallback* m_callback = nullptr;
    bool m_running = false;
    bool m_stop = false;
    bool m_unplugged = false;
    std::thread m_thread;
};

// Read-only view of the connection the box was described with; writes are refused.
class SimBoxConfiguration : public CardRefCounted<IDeckLinkConfiguration> {
public:
    explicit SimBoxConfiguration(uint32_t connection) : m_connection(connection) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return answer(iid, object, IID_IDeckLinkConfiguration);
    }
    HRESULT GetInt(BMDDeckLinkConfigurationID id, int64_t* value) override {
        if (!value)
            return E_POINTER;
        if (id != bmdDeckLinkConfigVideoInputConnection)
            return E_INVALIDARG;
        *value = m_connection;
        return S_OK;
    }
    HRESULT SetInt(BMDDeckLinkConfigurationID, int64_t) override { return E_ACCESSDENIED; }

private:
    uint32_t m_connection;
};

// The device the client sees. It owns its input, but a client that asked for the input may hold it
// longer than the box.
class SimBox : public CardRefCounted<IDeckLink> {
public:
    SimBox(const SimulatedBoxDescription& box, std::function<void(SimBox*, BMDStreamingDeviceMode)> notice)
        : m_box(box) {
        m_input =
            new SimStreamingInput(box, [this, notice](BMDStreamingDeviceMode mode) { notice(this, mode); });
    }
    ~SimBox() override { m_input->Release(); }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        // The input is one shared object and gets another reference; the configuration below is
        // new each time, and its first reference goes to the caller.
        if (object && iid == IID_IBMDStreamingDeviceInput) {
            m_input->AddRef();
            *object = static_cast<IBMDStreamingDeviceInput*>(m_input);
            return S_OK;
        }
        if (object && iid == IID_IDeckLinkConfiguration) {
            *object = static_cast<IDeckLinkConfiguration*>(new SimBoxConfiguration(m_box.connection));
            return S_OK;
        }
        return answer(iid, object, IID_IDeckLink);
    }
    HRESULT GetModelName(const char** name) override {
        if (!name)
            return E_POINTER;
        *name = m_box.modelName.c_str();
        return S_OK;
    }
    void unplug() { m_input->unplug(); }

private:
    SimulatedBoxDescription m_box;
    SimStreamingInput* m_input;
};

} // namespace

// The boxes and their notifications: one thread delivers arrivals, removals and mode changes, in
// order, to the installed callback.
class SimulatedBoxHub : public std::enable_shared_from_this<SimulatedBoxHub> {
public:
    // Boxes start unplugged, as null slots. They cannot be plugged here, because plug needs the
    // shared pointer that exists after construction.
    explicit SimulatedBoxHub(const std::vector<SimulatedBoxDescription>& boxes) : m_descriptions(boxes) {
        m_boxes.resize(boxes.size(), nullptr);
    }
    ~SimulatedBoxHub() {
        // Ends the delivery thread before the boxes go.
        uninstall();
        for (SimBox* box : m_boxes)
            if (box)
                box->Release();
    }

    void plug(size_t index) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (index >= m_boxes.size() || m_boxes[index])
            return;
        // A weak pointer, because the hub holds the box and a strong one back would keep both
        // alive for good. A box that outlives the hub just loses its notices.
        std::weak_ptr<SimulatedBoxHub> hub = weak_from_this();
        m_boxes[index] =
            new SimBox(m_descriptions[index], [hub, index](SimBox* box, BMDStreamingDeviceMode mode) {
                if (auto h = hub.lock())
                    h->modeChanged(index, box, mode);
            });
        queue(Notice{Notice::Arrived, m_boxes[index], 0});
    }
    void unplug(size_t index) {
        SimBox* box = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (index >= m_boxes.size() || !m_boxes[index])
                return;
            box = m_boxes[index];
            // The slot is emptied and the removal queued in one step, so no mode change of this
            // box can be queued after its removal.
            m_boxes[index] = nullptr;
            queue(Notice{Notice::Removed, box, 0});
        }
        // Outside the lock: this joins the capture thread and takes the input's lock, which
        // StartCapture holds while it waits for the hub's. The queued notice keeps the box alive
        // past the release.
        box->unplug();
        box->Release();
    }
    void modeChanged(size_t index, SimBox* box, BMDStreamingDeviceMode mode) {
        std::lock_guard<std::mutex> lock(m_lock);
        // Drops notices of a box that has been unplugged, also when another box now has its slot.
        if (index < m_boxes.size() && m_boxes[index] == box)
            queue(Notice{Notice::ModeChanged, box, mode});
    }

    HRESULT install(IBMDStreamingDeviceNotificationCallback* callback) {
        if (!callback)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_lock);
        // One callback at a time; the installed one stays until uninstall.
        if (m_callback)
            return E_ACCESSDENIED;
        callback->AddRef();
        // Set before the loop, because queue drops notices while no callback is installed. Boxes
        // plugged earlier are announced here.
        m_callback = callback;
        m_quit = false;
        for (SimBox* box : m_boxes)
            if (box)
                queue(Notice{Notice::Arrived, box, 0});
        m_thread = std::thread([this] { deliver(); });
        return S_OK;
    }
    // Returns once the delivery thread has ended, so it must not be called from the notification
    // callback. Without an installed callback it does nothing.
    void uninstall() {
        std::thread worker;
        IBMDStreamingDeviceNotificationCallback* callback = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            if (!m_callback)
                return;
            m_quit = true;
            m_wake.notify_all();
            // Thread and callback are taken out under the lock, so a second caller finds none and
            // leaves the join to the first.
            worker = std::move(m_thread);
            callback = m_callback;
            m_callback = nullptr;
        }
        worker.join();
        std::lock_guard<std::mutex> lock(m_lock);
        // Undelivered notices are dropped, but each still holds a reference to its box.
        for (Notice& n : m_notices)
            n.box->Release();
        m_notices.clear();
        callback->Release();
    }

private:
    // The mode has a meaning for ModeChanged alone; the other kinds carry 0.
    struct Notice {
        enum Kind { Arrived, Removed, ModeChanged } kind;
        SimBox* box;
        BMDStreamingDeviceMode mode;
    };

    // Called under m_lock; the notice holds a reference to its box.
    void queue(Notice notice) {
        // With nobody installed, notices are dropped and not saved up: install announces the boxes
        // that are plugged by then.
        if (!m_callback && !m_thread.joinable())
            return;
        notice.box->AddRef();
        m_notices.push_back(notice);
        m_wake.notify_all();
    }

    void deliver() {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || !m_notices.empty(); });
            // Quitting comes before waiting notices, which uninstall then releases.
            if (m_quit)
                return;
            const Notice notice = m_notices.front();
            m_notices.pop_front();
            IBMDStreamingDeviceNotificationCallback* callback = m_callback;
            // The callback runs unlocked, so it may start a capture or plug a box, both of which
            // queue notices. Its pointer stays valid because uninstall joins this thread before
            // releasing it.
            lock.unlock();
            if (notice.kind == Notice::Arrived)
                callback->StreamingDeviceArrived(notice.box);
            else if (notice.kind == Notice::Removed)
                callback->StreamingDeviceRemoved(notice.box);
            else
                callback->StreamingDeviceModeChanged(notice.box, notice.mode);
            notice.box->Release();
            lock.lock();
        }
    }

    std::vector<SimulatedBoxDescription> m_descriptions;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<SimBox*> m_boxes;
    std::deque<Notice> m_notices;
    IBMDStreamingDeviceNotificationCallback* m_callback = nullptr;
    bool m_quit = false;
    std::thread m_thread;
};

namespace {

// A client's handle on the hub. The callback belongs to the hub, so a second discovery cannot
// install one while the first one's is in place, and either can remove it.
class SimDiscovery : public CardRefCounted<IBMDStreamingDiscovery> {
public:
    explicit SimDiscovery(std::shared_ptr<SimulatedBoxHub> hub) : m_hub(std::move(hub)) {}
    // Releasing the discovery ends the notifications, even if the client did not uninstall them.
    ~SimDiscovery() override { m_hub->uninstall(); }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return answer(iid, object, IID_IBMDStreamingDiscovery);
    }
    HRESULT InstallDeviceNotifications(IBMDStreamingDeviceNotificationCallback* callback) override {
        return m_hub->install(callback);
    }
    HRESULT UninstallDeviceNotifications() override {
        m_hub->uninstall();
        return S_OK;
    }

private:
    std::shared_ptr<SimulatedBoxHub> m_hub;
};

} // namespace

SimulatedStreaming::SimulatedStreaming(const std::vector<SimulatedBoxDescription>& boxes)
    : m_hub(std::make_shared<SimulatedBoxHub>(boxes)) {
    // Boxes that are not present keep their index and can be plugged later.
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].present)
            m_hub->plug(i);
}

// A discovery still in use shares the hub and keeps the boxes alive after this.
SimulatedStreaming::~SimulatedStreaming() = default;

// The caller owns the returned reference and must release it.
IBMDStreamingDiscovery* SimulatedStreaming::createDiscovery() {
    return new SimDiscovery(m_hub);
}

void SimulatedStreaming::plugBox(size_t index) {
    m_hub->plug(index);
}

void SimulatedStreaming::unplugBox(size_t index) {
    m_hub->unplug(index);
}
