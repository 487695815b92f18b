/*
 * Plays capture cards in software, following a scenario. The iterator copies each card description
 * into a shared state and hands out cards; a card answers interface queries with new input,
 * attribute and configuration objects that hold the same state. A client enables a mode on an
 * input, sets a callback and starts the streams, after which a thread of that input calls back
 * with a frame and, when audio is enabled, a packet for each period of the mode, bent by the
 * scenario's anomalies. The callback can be changed only while the streams are stopped.
 */
#include "platform/cards/SimulatedDeckLink.h"

#include "platform/cards/DeckLinkApi.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Anomaly = SimulatedCardAnomaly;

// A frame lasts duration / scale seconds: 1001 / 30000 is about 33.37 ms. The scale is also the
// unit in which capture() counts its video times.
struct ModeTiming {
    uint32_t code;
    int width;
    int height;
    int64_t duration;
    int64_t scale;
};

// The display modes the simulated cards know.
constexpr ModeTiming kModes[] = {
    {FourCC("ntsc"), 720, 486, 1001, 30000},   {FourCC("nt23"), 720, 486, 1001, 24000},
    {FourCC("pal "), 720, 576, 1000, 25000},   {FourCC("ntsp"), 720, 486, 1001, 30000},
    {FourCC("palp"), 720, 576, 1000, 25000},   {FourCC("Hi50"), 1920, 1080, 1000, 25000},
    {FourCC("Hi59"), 1920, 1080, 1001, 30000}, {FourCC("Hi60"), 1920, 1080, 1000, 30000},
    {FourCC("23ps"), 1920, 1080, 1001, 24000}, {FourCC("24ps"), 1920, 1080, 1000, 24000},
    {FourCC("Hp25"), 1920, 1080, 1000, 25000}, {FourCC("Hp29"), 1920, 1080, 1001, 30000},
    {FourCC("Hp30"), 1920, 1080, 1000, 30000}, {FourCC("Hp50"), 1920, 1080, 1000, 50000},
    {FourCC("Hp59"), 1920, 1080, 1001, 60000}, {FourCC("Hp60"), 1920, 1080, 1000, 60000},
    {FourCC("hp50"), 1280, 720, 1000, 50000},  {FourCC("hp59"), 1280, 720, 1001, 60000},
    {FourCC("hp60"), 1280, 720, 1000, 60000},  {FourCC("2k23"), 2048, 1556, 1001, 24000},
    {FourCC("2k24"), 2048, 1556, 1000, 24000}, {FourCC("2k25"), 2048, 1556, 1000, 25000},
};

const ModeTiming* findMode(uint32_t code) {
    for (const ModeTiming& m : kModes)
        if (m.code == code)
            return &m;
    return nullptr;
}

bool contains(const std::vector<uint32_t>& list, uint32_t value) {
    for (uint32_t v : list)
        if (v == value)
            return true;
    return false;
}

// Ticks of `from` per second converted to ticks of `to`, truncated like integer time arithmetic.
int64_t rescale(int64_t value, int64_t from, int64_t to) {
    // Multiplying before dividing keeps the fraction until the end: 1001 ticks at 30000 per second
    // are 33 at 1000 per second.
    return from == to ? value : value * to / from;
}

// How many rows the pattern scrolls through before it repeats.
constexpr int kScrollRows = 64;

// A UYVY picture of height + kScrollRows rows; frame k shows the rows from k % kScrollRows on.
std::shared_ptr<std::vector<uint8_t>> renderPattern(int width, int height, bool rightEye) {
    // The extra rows let a frame start at row 63 and still have its full height inside the buffer,
    // so scrolling needs no copy.
    auto bytes = std::make_shared<std::vector<uint8_t>>(size_t(width) * 2 * size_t(height + kScrollRows));
    uint8_t* p = bytes->data();
    for (int r = 0; r < height + kScrollRows; ++r) {
        for (int x = 0; x < width; x += 2) {
            // Each pass writes two pixels, so the width must be even. The luma is at most 16 + 7 *
            // 27 + 15 = 220, or 224 for the second pixel, so it does not wrap in a byte.
            const int band = ((x / 64) + (r / 32)) % 8;
            const uint8_t y = uint8_t(16 + band * 27 + (x * 16 / width));
            *p++ = rightEye ? 64 : 192; // U
            *p++ = y;
            *p++ = rightEye ? 192 : 64; // V
            *p++ = uint8_t(y + 4);
        }
    }
    return bytes;
}

// A picture that points into a pattern buffer shared with other frames; holding the shared_ptr
// keeps the bytes valid even after the capture has ended.
class SimVideoFrame : public CardRefCounted<IDeckLinkVideoInputFrame> {
public:
    struct Times {
        int64_t stream = 0;
        int64_t duration = 0;
        bool durationSet = true;
        int64_t hardware = 0;
        int64_t scale = 1;
    };

    // Takes over the caller's reference to rightEye without adding one, and the destructor
    // releases it, so capture() does not release the right frame itself. A null rightEye makes a
    // 2D frame.
    SimVideoFrame(std::shared_ptr<std::vector<uint8_t>> buffer, const uint8_t* data, long width, long height,
                  long rowBytes, BMDPixelFormat format, const Times& times, SimVideoFrame* rightEye)
        : m_buffer(std::move(buffer)), m_data(data), m_width(width), m_height(height), m_rowBytes(rowBytes),
          m_format(format), m_times(times), m_rightEye(rightEye) {}
    ~SimVideoFrame() override {
        if (m_rightEye)
            m_rightEye->Release();
    }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    long GetWidth() override { return m_width; }
    long GetHeight() override { return m_height; }
    long GetRowBytes() override { return m_rowBytes; }
    BMDPixelFormat GetPixelFormat() override { return m_format; }
    BMDFrameFlags GetFlags() override { return 0; }
    HRESULT GetBytes(void** buffer) override {
        if (!buffer)
            return E_POINTER;
        *buffer = const_cast<uint8_t*>(m_data);
        return S_OK;
    }
    HRESULT GetStreamTime(BMDTimeValue* frameTime, BMDTimeValue* frameDuration,
                          BMDTimeScale timeScale) override {
        if (!frameTime || !frameDuration || timeScale <= 0)
            return E_INVALIDARG;
        *frameTime = rescale(m_times.stream, m_times.scale, timeScale);
        if (m_times.durationSet)
            *frameDuration = rescale(m_times.duration, m_times.scale, timeScale);
        return S_OK;
    }
    HRESULT GetHardwareReferenceTimestamp(BMDTimeScale timeScale, BMDTimeValue* frameTime,
                                          BMDTimeValue* frameDuration) override {
        if (!frameTime || !frameDuration || timeScale <= 0)
            return E_INVALIDARG;
        *frameTime = rescale(m_times.hardware, m_times.scale, timeScale);
        *frameDuration = rescale(m_times.duration, m_times.scale, timeScale);
        return S_OK;
    }
    SimVideoFrame* rightEye() const { return m_rightEye; }

private:
    std::shared_ptr<std::vector<uint8_t>> m_buffer;
    const uint8_t* m_data;
    long m_width, m_height, m_rowBytes;
    BMDPixelFormat m_format;
    Times m_times;
    SimVideoFrame* m_rightEye;
};

class SimFrame3D : public CardRefCounted<IDeckLinkVideoFrame3DExtensions> {
public:
    // The reference on the left frame keeps the right one alive too, as the left frame owns it.
    explicit SimFrame3D(SimVideoFrame* left) : m_left(left) { m_left->AddRef(); }
    ~SimFrame3D() override { m_left->Release(); }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return answer(iid, object, IID_IDeckLinkVideoFrame3DExtensions);
    }
    // The right frame is returned with a reference of its own, which the caller must release.
    // Without a right frame the result is null and E_FAIL.
    HRESULT GetFrameForRightEye(IDeckLinkVideoFrame** rightEyeFrame) override {
        if (!rightEyeFrame)
            return E_POINTER;
        *rightEyeFrame = m_left->rightEye();
        if (!*rightEyeFrame)
            return E_FAIL;
        (*rightEyeFrame)->AddRef();
        return S_OK;
    }

private:
    SimVideoFrame* m_left;
};

HRESULT SimVideoFrame::QueryInterface(REFIID iid, void** object) {
    if (object && iid == IID_IDeckLinkVideoFrame3DExtensions) {
        *object = nullptr;
        if (!m_rightEye)
            return E_NOINTERFACE;
        *object = static_cast<IDeckLinkVideoFrame3DExtensions*>(new SimFrame3D(this));
        return S_OK;
    }
    if (object && iid == IID_IDeckLinkVideoFrame) {
        AddRef();
        *object = static_cast<IDeckLinkVideoFrame*>(this);
        return S_OK;
    }
    return answer(iid, object, IID_IDeckLinkVideoInputFrame);
}

// Refers to samples in capture()'s tone table without owning them, so its bytes last only until
// the capture thread returns. The time counts sample frames at the given rate.
class SimAudioPacket : public CardRefCounted<IDeckLinkAudioInputPacket> {
public:
    SimAudioPacket(const uint8_t* data, long frames, int64_t time, int64_t rate)
        : m_data(data), m_frames(frames), m_time(time), m_rate(rate) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return answer(iid, object, IID_IDeckLinkAudioInputPacket);
    }
    long GetSampleFrameCount() override { return m_frames; }
    HRESULT GetBytes(void** buffer) override {
        if (!buffer)
            return E_POINTER;
        *buffer = const_cast<uint8_t*>(m_data);
        return S_OK;
    }
    HRESULT GetPacketTime(BMDTimeValue* packetTime, BMDTimeScale timeScale) override {
        if (!packetTime || timeScale <= 0)
            return E_INVALIDARG;
        *packetTime = rescale(m_time, m_rate, timeScale);
        return S_OK;
    }

private:
    const uint8_t* m_data;
    long m_frames;
    int64_t m_time;
    int64_t m_rate;
};

// What the card's objects share: the scenario's description and the selected connections.
struct SimCardState {
    // Filled in before the state is shared and not changed afterwards, so it is read without the
    // lock; the lock guards the two connections.
    SimulatedCardDescription description;
    std::mutex lock;
    int64_t videoConnection = 0;
    int64_t audioConnection = bmdAudioConnectionEmbedded;
};

// One capture stream, with its own thread and settings for each query of a card. m_lock is held to
// change the settings and the run flags, and m_wake wakes the capture thread once m_stop is set.
class SimInput : public CardRefCounted<IDeckLinkInput> {
public:
    explicit SimInput(std::shared_ptr<SimCardState> card) : m_card(std::move(card)) {}
    ~SimInput() override {
        // The order matters: SetCallback() is refused while the streams run, and the thread must
        // be joined before its object is destroyed. The null callback then releases the client's
        // reference.
        StopStreams();
        SetCallback(nullptr);
    }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return answer(iid, object, IID_IDeckLinkInput);
    }

    HRESULT DoesSupportVideoMode(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoInputFlags flags,
                                 BMDDisplayModeSupport* result, IDeckLinkDisplayMode** resultMode) override {
        if (!result)
            return E_POINTER;
        if (resultMode)
            *resultMode = nullptr;
        *result = supports(mode, format, flags) ? bmdDisplayModeSupported : bmdDisplayModeNotSupported;
        return S_OK;
    }
    HRESULT EnableVideoInput(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoInputFlags flags) override {
        if (!supports(mode, format, flags))
            return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(m_lock);
        m_mode = findMode(mode);
        m_3D = (flags & bmdVideoInputDualStream3D) != 0;
        return S_OK;
    }
    HRESULT DisableVideoInput() override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_mode = nullptr;
        return S_OK;
    }
    HRESULT EnableAudioInput(BMDAudioSampleRate rate, BMDAudioSampleType type, uint32_t channels) override {
        if (rate != bmdAudioSampleRate48kHz || type != bmdAudioSampleType16bitInteger ||
            !contains(m_card->description.channelCounts, channels))
            return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(m_lock);
        m_channels = int(channels);
        return S_OK;
    }
    HRESULT DisableAudioInput() override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_channels = 0;
        return S_OK;
    }
    HRESULT GetAvailableVideoFrameCount(uint32_t* count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT SetCallback(IDeckLinkInputCallback* callback) override {
        std::lock_guard<std::mutex> lock(m_lock);
        // capture() uses the callback outside the lock without a reference of its own, so it must
        // not be replaced until the thread has been joined.
        if (m_running)
            return E_ACCESSDENIED;
        // The new reference is taken before the old one is dropped, so setting the same callback
        // again does not destroy it in between.
        if (callback)
            callback->AddRef();
        if (m_callback)
            m_callback->Release();
        m_callback = callback;
        return S_OK;
    }
    HRESULT StartStreams() override {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_running || !m_mode)
            return E_FAIL;
        m_running = true;
        // Cleared for a restart, as the last StopStreams() left it true.
        m_stop = false;
        m_thread = std::thread([this] { capture(); });
        return S_OK;
    }
    HRESULT StopStreams() override {
        {
            // The lock is released before join(), because the capture thread needs it to leave
            // waitFor(). m_running stays true until the thread has ended, which holds off
            // SetCallback() and a second start.
            std::lock_guard<std::mutex> lock(m_lock);
            if (!m_running)
                return S_OK;
            m_stop = true;
        }
        m_wake.notify_all();
        // Waits for a callback in progress to return, so call this from another thread than the
        // capture thread.
        m_thread.join();
        std::lock_guard<std::mutex> lock(m_lock);
        m_running = false;
        return S_OK;
    }

private:
    // A mode must be both in kModes and in the card's list for the wanted kind: a 3D request looks
    // only at modes3D. The description's pixel format plays no part here; it changes what
    // capture() delivers.
    bool supports(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoInputFlags flags) const {
        if (!findMode(mode) || format != bmdFormat8BitYUV)
            return false;
        const SimulatedCardDescription& d = m_card->description;
        return (flags & bmdVideoInputDualStream3D) ? contains(d.modes3D, mode) : contains(d.modes, mode);
    }

    // Returns the first match, so a second anomaly of the same kind at the same frame has no
    // effect.
    const Anomaly* anomalyAt(Anomaly::Kind kind, int64_t frame) const {
        for (const Anomaly& a : m_card->description.anomalies)
            if (a.kind == kind && a.frame == frame)
                return &a;
        return nullptr;
    }

    // Waits until the card's clock reaches `ticks`; false when the streams are stopped meanwhile.
    bool waitFor(std::chrono::steady_clock::time_point start, double seconds) {
        std::unique_lock<std::mutex> lock(m_lock);
        const double speed = m_card->description.speed;
        // Speed 0 means unpaced: frames follow each other without a wait, and only a stop is
        // looked for.
        if (speed <= 0)
            return !m_stop;
        // The deadline counts from the start and not from the last frame, so delays do not add up.
        // At speed 20, frame 25 of a 25 fps mode, due at 1 s, comes after 50 ms.
        const auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<double>(seconds / speed));
        return !m_wake.wait_until(lock, deadline, [this] { return m_stop; });
    }

    void capture();

    std::shared_ptr<SimCardState> m_card;
    std::mutex m_lock;
    std::condition_variable m_wake;
    const ModeTiming* m_mode = nullptr;
    bool m_3D = false;
    int m_channels = 0;
    IDeckLinkInputCallback* m_callback = nullptr;
    bool m_running = false;
    bool m_stop = false;
    std::thread m_thread;
};

// Runs on the capture thread. For each frame k it waits for the frame's time, applies the
// anomalies set for k, builds the frame and the packet and passes them to the callback. Offsets
// and countdowns live outside the loop because several anomalies act on later frames too.
void SimInput::capture() {
    const ModeTiming mode = *m_mode;
    const SimulatedCardDescription& d = m_card->description;
    const BMDPixelFormat format = d.pixelFormat ? d.pixelFormat : bmdFormat8BitYUV;
    const bool uyvy = format == bmdFormat8BitYUV;
    // A 10-bit row packs 48 pixels into 128 bytes and is rounded up to whole groups: 1280 pixels
    // take 27 groups, 3456 bytes.
    const long rowBytes = uyvy ? long(mode.width) * 2 : long((mode.width + 47) / 48) * 128;
    // Other formats get one zeroed picture without scroll rows, which is why the left frame's
    // offset is 0 for them below.
    auto left = uyvy ? renderPattern(mode.width, mode.height, false)
                     : std::make_shared<std::vector<uint8_t>>(size_t(rowBytes) * mode.height);
    auto right = m_3D ? renderPattern(mode.width, mode.height, true) : nullptr;

    // One second of interleaved 16-bit tones, channel c at 200 + 100 c Hz, so that any run of it
    // repeats exactly each second.
    const int channels = m_channels;
    const int64_t rate = 48000;
    // Two seconds are stored, so a packet that starts near the end of the first one reads on
    // without wrapping.
    std::vector<int16_t> tones(size_t(rate) * size_t(channels > 0 ? channels : 1) * 2);
    for (int64_t i = 0; i < 2 * rate; ++i)
        for (int c = 0; c < channels; ++c)
            tones[size_t(i * channels + c)] = int16_t(
                std::lround(8000.0 * std::sin(2.0 * M_PI * (200.0 + 100.0 * c) * double(i) / double(rate))));

    const auto start = std::chrono::steady_clock::now();
    int64_t streamOffset = 0;
    int64_t hardware = 0;
    int64_t stallLeft = 0;
    int64_t nullAudioLeft = 0;
    int64_t v210Left = 0;
    int64_t audioShift = 0;
    for (int64_t k = 0;; ++k) {
        if (d.frameLimit >= 0 && k >= d.frameLimit) {
            // After the last frame the card falls silent, but the streams count as running until
            // StopStreams() wakes the thread.
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [this] { return m_stop; });
            return;
        }
        if (!waitFor(start, double(k * mode.duration) / double(mode.scale)))
            return;
        IDeckLinkInputCallback* callback = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            callback = m_callback;
        }
        if (!callback)
            continue;

        if (const Anomaly* a = anomalyAt(Anomaly::Kind::NullFrames, k))
            for (int64_t i = 0; i < a->value; ++i)
                callback->VideoInputFrameArrived(nullptr, nullptr);

        SimVideoFrame::Times times;
        times.scale = mode.scale;
        times.duration = mode.duration;
        if (const Anomaly* a = anomalyAt(Anomaly::Kind::FirstStreamTime, k))
            streamOffset += a->value * mode.scale / 1000;
        // A step back moves the card's stream clock: later frames follow on from the stepped one.
        if (const Anomaly* a = anomalyAt(Anomaly::Kind::BackStep, k))
            streamOffset -= a->value * mode.scale / 1000 + mode.duration;
        // After a backstep of 20 ms at frame 10 of a 25 fps mode (1000 ticks a frame at scale
        // 25000), the offset is -1500, so frame 10 gets 8500, 500 ticks before frame 9's 9000.
        times.stream = k * mode.duration + streamOffset;
        // Only the reported duration changes; the next stream time is still computed from the
        // mode's. A value below 0 makes GetStreamTime() leave the caller's duration untouched.
        if (const Anomaly* a = anomalyAt(Anomaly::Kind::Duration, k)) {
            times.durationSet = a->value >= 0;
            times.duration = a->value;
        }
        if (const Anomaly* a = anomalyAt(Anomaly::Kind::StallHardware, k))
            stallLeft = a->value;
        // Frame 0 keeps hardware time 0. A stall of 2 at frame 5 makes frames 5 and 6 repeat the
        // time of frame 4, and frame 7 goes on from there. A backhardware anomaly during a stall
        // is passed over.
        if (k > 0) {
            if (stallLeft > 0)
                --stallLeft;
            else if (anomalyAt(Anomaly::Kind::BackHardware, k))
                hardware -= mode.duration;
            else
                hardware += mode.duration;
        }
        times.hardware = hardware;

        if (const Anomaly* a = anomalyAt(Anomaly::Kind::V210, k))
            v210Left = a->value;
        // The count includes this frame: a value of 3 at frame 10 marks frames 10, 11 and 12.
        const bool asV210 = v210Left > 0;
        if (asV210)
            --v210Left;
        // Byte offset of the first row shown. At 1920 pixels, frame 70 starts at row 6, 6 * 3840 =
        // 23040 bytes in.
        const size_t scroll = size_t(k % kScrollRows) * size_t(mode.width) * 2;
        SimVideoFrame* rightFrame = right ? new SimVideoFrame(right, right->data() + scroll, mode.width,
                                                              mode.height, rowBytes, format, times, nullptr)
                                          : nullptr;
        auto* frame = new SimVideoFrame(left, left->data() + (uyvy ? scroll : 0), mode.width, mode.height,
                                        rowBytes, asV210 ? bmdFormat10BitYUV : format, times, rightFrame);

        // The samples of frame k: those between the frame's start and the next frame's start.
        const int64_t first = k * mode.duration * rate / mode.scale;
        // Taken as the difference of two truncated starts, so rounding does not build up. At 1001
        // / 30000 the counts run 1601, 1602, 1601, 1602, 1602, which is 8008 for five frames.
        const int64_t count = (k + 1) * mode.duration * rate / mode.scale - first;
        if (const Anomaly* a = anomalyAt(Anomaly::Kind::NullAudio, k))
            nullAudioLeft = a->value;
        // The audio clock jumps: later packets follow on from the moved one.
        if (const Anomaly* a = anomalyAt(Anomaly::Kind::AudioOverlap, k))
            audioShift -= a->value * rate / 1000;
        if (anomalyAt(Anomaly::Kind::AudioAhead, k))
            audioShift += 5 * rate;
        // The shift moves packet times only; the samples are still picked by first.
        const int64_t packetTime = first + audioShift;
        SimAudioPacket* packet = nullptr;
        // A nullaudio value of 3 at frame 10 leaves frames 10 to 12 without a packet; the audio
        // clock runs on meanwhile.
        if (channels > 0 && nullAudioLeft == 0)
            packet = new SimAudioPacket(
                reinterpret_cast<const uint8_t*>(&tones[size_t((first % rate) * channels)]), long(count),
                packetTime, rate);
        if (nullAudioLeft > 0)
            --nullAudioLeft;

        callback->VideoInputFrameArrived(frame, packet);
        // Drops capture()'s own references; a client that keeps the frame or packet must have
        // added one in the callback.
        frame->Release();
        if (packet)
            packet->Release();
    }
}

class SimAttributes : public CardRefCounted<IDeckLinkAttributes> {
public:
    explicit SimAttributes(std::shared_ptr<SimCardState> card) : m_card(std::move(card)) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return answer(iid, object, IID_IDeckLinkAttributes);
    }
    HRESULT GetInt(BMDDeckLinkAttributeID id, int64_t* value) override {
        if (!value)
            return E_POINTER;
        if (id != BMDDeckLinkVideoInputConnections)
            return E_INVALIDARG;
        *value = m_card->description.videoConnections;
        return S_OK;
    }

private:
    std::shared_ptr<SimCardState> m_card;
};

// Reads and writes the selection in the shared state, so another configuration object of the same
// card sees the change.
class SimConfiguration : public CardRefCounted<IDeckLinkConfiguration> {
public:
    explicit SimConfiguration(std::shared_ptr<SimCardState> card) : m_card(std::move(card)) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return answer(iid, object, IID_IDeckLinkConfiguration);
    }
    HRESULT GetInt(BMDDeckLinkConfigurationID id, int64_t* value) override {
        if (!value)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_card->lock);
        if (id == bmdDeckLinkConfigVideoInputConnection)
            *value = m_card->videoConnection;
        else if (id == bmdDeckLinkConfigAudioInputConnection)
            *value = m_card->audioConnection;
        else
            return E_INVALIDARG;
        return S_OK;
    }
    HRESULT SetInt(BMDDeckLinkConfigurationID id, int64_t value) override {
        const SimulatedCardDescription& d = m_card->description;
        std::lock_guard<std::mutex> lock(m_card->lock);
        if (id == bmdDeckLinkConfigVideoInputConnection) {
            // Exactly one connection the card has: for a positive value, value & (value - 1) is 0
            // only when a single bit is set. With a mask of 3, 1 and 2 pass, 3 has two bits and 4
            // is outside the mask.
            if (value <= 0 || (value & ~int64_t(d.videoConnections)) != 0 || (value & (value - 1)) != 0)
                return E_INVALIDARG;
            m_card->videoConnection = value;
            return S_OK;
        }
        if (id != bmdDeckLinkConfigAudioInputConnection)
            return E_INVALIDARG;
        const bool accepted = value == bmdAudioConnectionEmbedded ||
                              (value == bmdAudioConnectionAESEBU && d.acceptsAes) ||
                              (value == bmdAudioConnectionAnalog && d.acceptsAnalog);
        if (!accepted)
            return E_INVALIDARG;
        m_card->audioConnection = value;
        return S_OK;
    }

private:
    std::shared_ptr<SimCardState> m_card;
};

class SimDeckLink : public CardRefCounted<IDeckLink> {
public:
    explicit SimDeckLink(std::shared_ptr<SimCardState> card) : m_card(std::move(card)) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid == IID_IDeckLinkAttributes) {
            *object = static_cast<IDeckLinkAttributes*>(new SimAttributes(m_card));
            return S_OK;
        }
        if (iid == IID_IDeckLinkConfiguration) {
            if (!m_card->description.hasConfiguration)
                return E_NOINTERFACE;
            *object = static_cast<IDeckLinkConfiguration*>(new SimConfiguration(m_card));
            return S_OK;
        }
        if (iid == IID_IDeckLinkInput) {
            *object = static_cast<IDeckLinkInput*>(new SimInput(m_card));
            return S_OK;
        }
        return answer(iid, object, IID_IDeckLink);
    }
    // The name points into the shared description and lasts as long as the card's state; the
    // caller gets no copy.
    HRESULT GetModelName(const char** name) override {
        if (!name)
            return E_POINTER;
        if (!m_card->description.hasName)
            return E_FAIL;
        *name = m_card->description.modelName.c_str();
        return S_OK;
    }

private:
    std::shared_ptr<SimCardState> m_card;
};

class SimApiInformation : public CardRefCounted<IDeckLinkAPIInformation> {
public:
    explicit SimApiInformation(int64_t version) : m_version(version) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return answer(iid, object, IID_IDeckLinkAPIInformation);
    }
    HRESULT GetInt(BMDDeckLinkAPIInformationID id, int64_t* value) override {
        if (!value)
            return E_POINTER;
        if (id != BMDDeckLinkAPIVersion)
            return E_INVALIDARG;
        *value = m_version;
        return S_OK;
    }

private:
    int64_t m_version;
};

// Owns a fresh state for each card, so selections made through one iterator are not seen through
// another. Next() only moves forward.
class SimIterator : public CardRefCounted<IDeckLinkIterator> {
public:
    explicit SimIterator(const SimulatedCardScenario& scenario) : m_version(scenario.apiVersion) {
        for (const SimulatedCardDescription& d : scenario.cards) {
            auto state = std::make_shared<SimCardState>();
            state->description = d;
            // Selects the lowest connection bit at first: a mask of 6 gives 2. With none of the
            // six bits set the selection stays 0.
            for (uint32_t bit = 1; bit <= 32; bit <<= 1)
                if (d.videoConnections & bit) {
                    state->videoConnection = bit;
                    break;
                }
            m_cards.push_back(std::move(state));
        }
    }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object && iid == IID_IDeckLinkAPIInformation) {
            *object = static_cast<IDeckLinkAPIInformation*>(new SimApiInformation(m_version));
            return S_OK;
        }
        return answer(iid, object, IID_IDeckLinkIterator);
    }
    HRESULT Next(IDeckLink** card) override {
        if (!card)
            return E_POINTER;
        *card = nullptr;
        // The end of the list is S_FALSE with a null card. That is a success code, so a client
        // must not test for failure alone.
        if (m_next >= m_cards.size())
            return S_FALSE;
        *card = new SimDeckLink(m_cards[m_next++]);
        return S_OK;
    }

private:
    int64_t m_version;
    std::vector<std::shared_ptr<SimCardState>> m_cards;
    size_t m_next = 0;
};

} // namespace

// The caller owns the returned reference. The descriptions are copied, so the scenario need not
// outlive the iterator.
IDeckLinkIterator* CreateSimulatedDeckLinkIterator(const SimulatedCardScenario& scenario) {
    return new SimIterator(scenario);
}
