/*
 * Decodes a streaming box's packets and feeds the pictures and samples to the device's handlers.
 * Start takes the timing from the device's media type and opens decoders and handlers; each packet
 * then goes to a decoder with this object as the receiver, and the results come back through
 * AddVideoFrame and AddAudioPacket. Three atomics steer the flow: m_VideoTimescale above zero
 * means started, m_Running lets packets in, and m_Stopping shuts out video while audio drains. The
 * audio path ends that drain itself by clearing m_Running.
 */
#include "CaptureBlackMagic/BlackMagicH264InputCallback.h"

#include "CaptureBlackMagic/BlackMagicH264Device.h"
#include "Control/DebugLog.h"

BlackMagicH264InputCallback::BlackMagicH264InputCallback(BlackMagicH264Device& device) : m_Device(device) {}

BlackMagicH264InputCallback::~BlackMagicH264InputCallback() {
    if (m_RefCount.load() != 1)
        DebugLog("BlackMagicH264Device: input callback destroyed with %u references",
                 unsigned(m_RefCount.load()));
}

// Nulling *object first means a refused caller gets null rather than an old pointer. A granted
// pointer carries a reference that the caller has to release.
HRESULT BlackMagicH264InputCallback::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IBMDStreamingH264InputCallback) && !(iid == IID_IUnknown))
        return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IBMDStreamingH264InputCallback*>(this);
    return S_OK;
}

// Each failure returns before the handlers start and before m_VideoTimescale and m_Running are
// set. The media type is synced first because the timing below is read from it.
bool BlackMagicH264InputCallback::Start() {
    if (!m_Device.SyncMediaType())
        return false;
    if (!m_VideoDecoder.Initialize()) {
        DebugLog("BlackMagicH264Device: H264 VSoft's decoder initialization failed");
        return false;
    }
    if (!m_AudioDecoder.Initialize()) {
        DebugLog("BlackMagicH264Device: AAC VSoft's decoder initialization failed");
        return false;
    }
    BlackMagicH264MediaType& type = m_Device.mediaType();
    m_VideoFrameDuration = type.frameDuration();
    const int32_t timeScale = type.timeScale();
    int64_t connection = 0;
    // Without a configuration object or a successful answer, the type keeps the connection it
    // already had.
    if (m_Device.configuration() &&
        m_Device.configuration()->GetInt(bmdDeckLinkConfigVideoInputConnection, &connection) >= 0)
        type.setVideoConnection(connection);
    // Has to follow setVideoConnection, which recomputes the value: mode Hi50 gives -54 ms on HDMI
    // and -38 ms on another connection.
    m_AudioCorrection = type.audioCorrection();
    DebugLog("BlackMagicH264Device: frame rate (%d/%d), audio correction %.2fms", m_VideoFrameDuration,
             timeScale, m_AudioCorrection);
    // A mode missing from the display mode table has time scale 0, so a start without a known
    // signal ends here. The audio path divides by this value.
    if (timeScale <= 0) {
        DebugLog("BlackMagicH264Device::Start() m_VideoTimescale == 0 !!!!");
        return false;
    }
    // The stop state of the last run is cleared before m_Running is set; otherwise the first audio
    // packet could end the new run.
    m_Stopping = false;
    m_LastVideoDisplayTime = 0;
    m_VideoDecoder.setTimeScale(timeScale);
    {
        std::lock_guard<Mutex> lock(m_Device.m_VideoLock);
        m_Device.m_VideoHandler.Start(2);
        m_Device.m_VideoHandler.InitForCaptureCard();
    }
    {
        std::lock_guard<Mutex> lock(m_Device.m_AudioLock);
        m_Device.m_AudioHandler.Start(2);
        m_Device.m_AudioHandler.InitForCaptureCard();
        m_Device.m_AudioHandler.EnableChannelsDrop(true);
    }
    // Set after the decoders and handlers are ready. The time scale goes before m_Running, since a
    // video packet that finds it at 0 is dropped.
    m_VideoTimescale = timeScale;
    m_Running = true;
    return true;
}

void BlackMagicH264InputCallback::Stop() {
    // Zeroed before the decoder is destroyed: a video packet that gets m_VideoLock afterwards
    // reads 0 and returns without decoding.
    m_VideoTimescale = 0;
    m_VideoFrameDuration = 0;
    {
        // Taking the lock waits for a decode under way, so its picture is delivered before the
        // handler is stopped below.
        std::lock_guard<std::mutex> lock(m_VideoLock);
        m_VideoDecoder.Destroy();
    }
    {
        std::lock_guard<std::mutex> lock(m_AudioLock);
        m_AudioDecoder.Destroy();
    }
    {
        std::lock_guard<Mutex> lock(m_Device.m_VideoLock);
        m_Device.m_VideoHandler.Stop();
    }
    std::lock_guard<Mutex> lock(m_Device.m_AudioLock);
    m_Device.m_AudioHandler.Stop();
}

// Packets that cannot be used are dropped with S_OK, so the driver sees no error for them.
HRESULT BlackMagicH264InputCallback::H264NALPacketArrived(IBMDStreamingH264NALPacket* packet) {
    if (!packet || !m_Running || m_Stopping)
        return S_OK;
    void* bytes = nullptr;
    if (packet->GetBytes(&bytes) < 0 || !bytes)
        return S_OK;
    const long size = packet->GetPayloadSize();
    if (size <= 0)
        return S_OK;
    std::lock_guard<std::mutex> lock(m_VideoLock);
    // Read under the lock, so that a Stop which has already destroyed the decoder is noticed.
    // Display times are asked for in these units: at 30000, frames of 1001 units are about 33.37
    // ms apart.
    const int32_t timeScale = m_VideoTimescale;
    uint64_t time = 0;
    if (timeScale <= 0 || packet->GetDisplayTime(uint64_t(timeScale), &time) < 0)
        return S_OK;
    // Kept for H264AudioPacketArrived, which compares against it during a stop. It is atomic
    // because that method holds the audio lock, not this one.
    m_LastVideoDisplayTime = time;
    m_VideoDecoder.DecodeFrame(static_cast<const uint8_t*>(bytes), int(size), int64_t(time), this);
    return S_OK;
}

HRESULT BlackMagicH264InputCallback::H264AudioPacketArrived(IBMDStreamingAudioPacket* packet) {
    // m_Stopping is not tested here, because audio has to go on after the video is cut off.
    if (!packet || !m_Running)
        return S_OK;
    void* bytes = nullptr;
    if (packet->GetBytes(&bytes) < 0 || !bytes)
        return S_OK;
    const long size = packet->GetPayloadSize();
    uint64_t playTime = 0;
    if (size <= 0 || packet->GetPlayTime(48000, &playTime) < 0)
        return S_OK;
    std::lock_guard<std::mutex> lock(m_AudioLock);
    // Play time is in 1/48000 s: 96000 becomes 2000 ms, and a correction of -54 makes it 1946 ms.
    const double time = 1000.0 * double(playTime) / 48000.0 + m_AudioCorrection;
    m_AudioDecoder.DecodeFrame(static_cast<const unsigned char*>(bytes), int(size), time, this);
    const int32_t timeScale = m_VideoTimescale;
    // Ends the drain once audio reaches the last picture. With a last display time of 50000 at
    // scale 25000 the mark is 2000 ms, so a packet at 1990 keeps running and one at 2010 clears
    // m_Running. The packet that reaches the mark has already been decoded.
    if (m_Stopping && timeScale > 0 &&
        time >= 1000.0 * double(m_LastVideoDisplayTime.load()) / double(timeScale))
        m_Running = false;
    return S_OK;
}

HRESULT BlackMagicH264InputCallback::H264VideoInputConnectorChanged() {
    postMediaChanged();
    return S_OK;
}

HRESULT BlackMagicH264InputCallback::H264VideoInputModeChanged() {
    postMediaChanged();
    return S_OK;
}

// The media type is invalidated before the state is posted, so the receiver of state 2 does not
// find the old type still marked valid.
void BlackMagicH264InputCallback::postMediaChanged() {
    m_Device.invalidateMediaType();
    m_Device.postState(2);
}

// Called by the decoder while m_VideoLock is held; the device's lock is taken inside it. The null
// last argument is the right-eye picture, which this source does not have.
void BlackMagicH264InputCallback::AddVideoFrame(double time, int size, const uint8_t* data, int width,
                                                int height, VideoFrame::Format format, int rowBytes,
                                                bool flipped) {
    std::lock_guard<Mutex> lock(m_Device.m_VideoLock);
    m_Device.m_VideoHandler.ProcessCallback(time);
    m_Device.m_VideoHandler.ProcessVideoFrameCallback(time, size, data, width, height, format, rowBytes,
                                                      flipped, nullptr);
}

void BlackMagicH264InputCallback::AddAudioPacket(double time, int size, const uint8_t* data, int channels,
                                                 SampleFormat format, int sampleRate) {
    // The correction moves the first packets before the stream's start; the handlers cannot place
    // a negative device time on the shared time base, so those samples are not delivered.
    if (!data || size <= 0 || time < 0)
        return;
    std::lock_guard<Mutex> lock(m_Device.m_AudioLock);
    // Tested under the audio lock, so code that switches grabbing under the same lock cannot do so
    // between the test and the delivery.
    if (!m_Device.m_AudioGrabbing)
        return;
    m_Device.m_AudioHandler.ProcessCallback(time);
    m_Device.m_AudioHandler.ProcessAudioFrameCallback(time, size, data, channels, format, sampleRate);
}
