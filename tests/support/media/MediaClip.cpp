/*
 * Gives tests a short coded clip with video and audio. The first request for a set of parameters
 * has ffmpeg encode a test picture and a tone into a temporary folder, reads the file back through
 * libavformat into memory and caches the result; later requests get the same object. Failures
 * travel as text: the helpers return an empty string on success, and anything else ends up in
 * clip.error. A failed clip is cached too, so it is not tried again in the same process.
 */
#include "support/media/MediaClip.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <tuple>

extern char** environ;

namespace testmedia {
namespace {

const char* const kInstallHint = "install ffmpeg (apt-get install ffmpeg)";

// A private folder for the clip, removed with everything in it when the clip has been read.
class TempFolder {
public:
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the X characters in place, so
    // it needs a writable, zero-terminated copy of the pattern. If it fails, m_path stays empty,
    // which makeClip checks.
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/ostrivane-clip-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()))
            m_path = buffer.data();
    }
    // Removal reports through the error code, as an exception must not leave a destructor.
    ~TempFolder() {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs ffmpeg with the arguments as they stand (no shell); its output goes to logPath.
std::string runFfmpeg(const std::vector<std::string>& args, const std::string& logPath) {
    // The array holds pointers into args, which therefore has to stay unchanged until the spawn
    // call has returned. The null at the end marks the end of the list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("ffmpeg"));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The actions run in the order they were added: standard output is already the log when
    // standard error is made a copy of it, so both end up in one file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so rc is tested here and not errno.
    if (rc == ENOENT)
        return std::string("ffmpeg was not found: ") + kInstallHint;
    if (rc != 0)
        return std::string("ffmpeg could not be started: ") + std::strerror(rc);

    int status = 0;
    // A signal can interrupt the wait; only then is it repeated, so the child is still collected.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    // posix_spawnp reports a missing program as exit status 127 on some C libraries.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return std::string("ffmpeg was not found: ") + kInstallHint;
    // The number shown is the raw wait status, not the exit code: on Linux an exit code of 1
    // appears as 256.
    return "ffmpeg failed (status " + std::to_string(status) + "); " + kInstallHint +
           " with libx264 and the aac encoder. Its output:\n" + readText(logPath);
}

std::string makeClipFile(const std::string& path, int rateNum, int rateDen, double seconds, int width,
                         int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Passed as a fraction so that rates such as 30000/1001 stay exact.
    std::string rate = std::to_string(rateNum) + "/" + std::to_string(rateDen);
    // Both sources are endless, so -t sets the length. Without B-frames (-bf 0) frames are stored
    // in display order. The key frame expression compares the time with the number of key frames
    // forced so far, which forces one at 0 s, 1 s, 2 s and so on, while a scene-change threshold
    // of 0 keeps picture changes from adding more.
    std::vector<std::string> args = {"-nostdin",
                                     "-v",
                                     "error",
                                     "-y",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "testsrc2=size=" + size + ":rate=" + rate,
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "sine=frequency=440:sample_rate=44100",
                                     "-t",
                                     std::to_string(seconds),
                                     "-c:v",
                                     "libx264",
                                     "-pix_fmt",
                                     "yuv420p",
                                     "-bf",
                                     "0",
                                     "-force_key_frames",
                                     "expr:gte(t,n_forced)",
                                     "-sc_threshold",
                                     "0",
                                     "-c:a",
                                     "aac",
                                     "-b:a",
                                     "128k",
                                     path};
    return runFfmpeg(args, path + ".log");
}

// Takes the first SPS and PPS out of an AVC decoder configuration record.
void splitAvcc(MediaClip& clip) {
    const std::vector<uint8_t>& r = clip.avcc;
    // Five bytes come before the first list: version, profile, compatibility, level and the NAL
    // length size.
    size_t at = 5;
    // One counted list of 16-bit length-prefixed sets; keeps the first of them in `first`.
    auto takeSets = [&](uint8_t countMask, std::vector<uint8_t>& first) {
        if (at >= r.size())
            return false;
        // The SPS count sits in the low five bits, so 0xe1 means one set; the PPS count uses the
        // whole byte.
        int count = r[at++] & countMask;
        for (int i = 0; i < count; ++i) {
            // A record that ends early stops the parse. Whatever was not reached stays empty, and
            // readClipFile then reports the clip as unusable.
            if (at + 2 > r.size())
                return false;
            // The length is big-endian: 00 17 means 23 bytes, so the position moves on by 25 with
            // the prefix.
            size_t len = size_t(r[at]) << 8 | r[at + 1];
            if (at + 2 + len > r.size())
                return false;
            if (i == 0)
                first.assign(r.begin() + long(at + 2), r.begin() + long(at + 2 + len));
            at += 2 + len;
        }
        return true;
    };
    // The PPS list starts where the SPS list ends, so it can only be found once the first list has
    // been walked in full.
    if (takeSets(0x1f, clip.sps))
        takeSets(0xff, clip.pps);
}

std::string readClipFile(const std::string& path, MediaClip& clip) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return "libavformat could not open " + path;
    // Takes ownership only after a successful open, and from here on every return closes the file.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> ctx(
        raw, [](AVFormatContext* c) { avformat_close_input(&c); });
    if (avformat_find_stream_info(ctx.get(), nullptr) < 0)
        return "libavformat found no stream information in " + path;

    int videoIndex = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int audioIndex = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (videoIndex < 0 || audioIndex < 0)
        return "the clip " + path + " lacks a video or an audio stream";

    const AVStream* vs = ctx->streams[videoIndex];
    const AVStream* as = ctx->streams[audioIndex];
    clip.width = vs->codecpar->width;
    clip.height = vs->codecpar->height;
    clip.videoTimeBaseNum = vs->time_base.num;
    clip.videoTimeBaseDen = vs->time_base.den;
    clip.avcc.assign(vs->codecpar->extradata, vs->codecpar->extradata + vs->codecpar->extradata_size);
    // Reads clip.avcc, so it has to come after the assignment above.
    splitAvcc(clip);
    clip.sampleRate = as->codecpar->sample_rate;
    clip.channels = as->codecpar->ch_layout.nb_channels;
    clip.audioSpecificConfig.assign(as->codecpar->extradata,
                                    as->codecpar->extradata + as->codecpar->extradata_size);
    // Streams without extradata, or a record that could not be split, show up here as empty
    // vectors.
    if (clip.avcc.empty() || clip.sps.empty() || clip.pps.empty() || clip.audioSpecificConfig.empty())
        return "the clip " + path + " has no AVC record, parameter sets or audio configuration";

    std::unique_ptr<AVPacket, void (*)(AVPacket*)> pkt(av_packet_alloc(),
                                                       [](AVPacket* p) { av_packet_free(&p); });
    // With a time base of 1/15360 a tick lasts about 0.065 ms, so a step of 512 ticks is 33.33 ms.
    const double videoMsPerTick = 1000.0 * vs->time_base.num / vs->time_base.den;
    bool haveFirstAudio = false;
    int64_t firstAudioPts = 0;
    // Any negative result ends the loop, be it the end of the file or a read error.
    while (av_read_frame(ctx.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == videoIndex) {
            VideoAccessUnit au;
            // The bytes are copied because the packet's buffer is released at the end of each
            // round.
            au.data.assign(pkt->data, pkt->data + pkt->size);
            au.pts = pkt->pts;
            au.dts = pkt->dts;
            au.ptsMs = double(pkt->pts) * videoMsPerTick;
            au.dtsMs = double(pkt->dts) * videoMsPerTick;
            au.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            clip.video.push_back(std::move(au));
        } else if (pkt->stream_index == audioIndex) {
            // Positions in samples, counted from the first frame as an encoder counts them.
            int64_t pts = av_rescale_q(pkt->pts, as->time_base, AVRational{1, clip.sampleRate});
            // An AAC stream may begin before zero because of encoder delay. If the first two
            // frames stand at -1024 and 0, they get the positions 0 and 1024, and the second one's
            // time is 1024 * 1000 / 44100 = 23.2 ms.
            if (!haveFirstAudio) {
                haveFirstAudio = true;
                firstAudioPts = pts;
            }
            AudioAccessUnit au;
            au.data.assign(pkt->data, pkt->data + pkt->size);
            au.samplePosition = pts - firstAudioPts;
            au.sampleCount = int(av_rescale_q(pkt->duration, as->time_base, AVRational{1, clip.sampleRate}));
            au.timeMs = double(au.samplePosition) * 1000.0 / clip.sampleRate;
            clip.audio.push_back(std::move(au));
        }
        // Drops this packet's data so that the same AVPacket can be filled again; packets of other
        // streams pass through here as well.
        av_packet_unref(pkt.get());
    }
    if (clip.video.empty() || clip.audio.empty())
        return "the clip " + path + " holds no video or no audio frames";
    return {};
}

// The folder lives until the function returns. By then readClipFile has copied all it needs into
// the clip, so the file can go.
MediaClip makeClip(int rateNum, int rateDen, double seconds, int width, int height) {
    MediaClip clip;
    clip.rateNum = rateNum;
    clip.rateDen = rateDen;
    TempFolder folder;
    if (folder.path().empty()) {
        clip.error = std::string("could not create a temporary folder: ") + std::strerror(errno);
        return clip;
    }
    std::string path = folder.path() + "/clip.mp4";
    clip.error = makeClipFile(path, rateNum, rateDen, seconds, width, height);
    if (clip.ok())
        clip.error = readClipFile(path, clip);
    return clip;
}

} // namespace

// Goes through the same cache as the longer form, so asking for 320 by 240 explicitly returns the
// same clip.
const MediaClip& mediaClip(int rateNum, int rateDen, double seconds) {
    return mediaClip(rateNum, rateDen, seconds, 320, 240);
}

const MediaClip& mediaClip(int rateNum, int rateDen, double seconds, int width, int height) {
    static std::mutex mutex;
    static std::map<std::tuple<int, int, double, int, int>, std::unique_ptr<MediaClip>> clips;
    // Held while the clip is being made: a second thread asking meanwhile waits instead of
    // starting ffmpeg again, even if it wants different parameters.
    std::lock_guard<std::mutex> lock(mutex);
    // The duration is part of the key and is compared exactly. Entries are never erased or
    // replaced, so a returned reference stays valid until the static map is destroyed at exit.
    std::unique_ptr<MediaClip>& slot = clips[{rateNum, rateDen, seconds, width, height}];
    if (!slot)
        slot = std::make_unique<MediaClip>(makeClip(rateNum, rateDen, seconds, width, height));
    return *slot;
}

} // namespace testmedia
