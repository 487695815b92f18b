/*
 * Runs the ffmpeg program as a child process to make test pictures and to decode encoded ones. The
 * three public functions only build argument lists; runFfmpeg does the work and returns the output
 * file's bytes. Input and output pass through files in a temporary folder that lives for one call,
 * so calls share no state. A failure gives an empty vector and a text in `error`, which a success
 * leaves untouched.
 */
#include "support/videocapture/FfmpegStill.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// Blocks for at most 10 s while ffmpeg starts and 60 s while it runs. With an empty `input` no
// file is written, so `inputArguments` must then name the source itself, as the lavfi callers do
// with their own -i.
std::vector<uint8_t> runFfmpeg(const QStringList& inputArguments, const QByteArray& input,
                               const QStringList& outputArguments, std::string& error) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        error = "no temporary folder";
        return {};
    }
    QStringList arguments{"-hide_banner", "-loglevel", "error", "-y"};
    // Order matters to ffmpeg: options apply to the file named after them, so the input options
    // precede -i and the output options precede the output path.
    arguments << inputArguments;
    if (!input.isEmpty()) {
        // This block's end closes the file, so its buffered bytes reach the disk before ffmpeg
        // opens it.
        QFile file(folder.filePath("in"));
        if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size()) {
            error = "cannot write the input picture";
            return {};
        }
        arguments << "-i" << file.fileName();
    }
    // Neither "in" nor "out" has an extension to guess a format from, so callers pass -f for both
    // sides.
    const QString out = folder.filePath("out");
    arguments << outputArguments << out;
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", arguments);
    if (!ffmpeg.waitForStarted(10000)) {
        error = "ffmpeg does not start: install the Debian package ffmpeg";
        return {};
    }
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        error = "ffmpeg failed: " + ffmpeg.readAllStandardError().toStdString();
        return {};
    }
    QFile result(out);
    if (!result.open(QIODevice::ReadOnly)) {
        error = "ffmpeg wrote nothing";
        return {};
    }
    const QByteArray bytes = result.readAll();
    // The bytes are copied out here, before the folder and its files are removed on return.
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace

std::vector<uint8_t> FfmpegStill::jpeg(int width, int height, const std::string& pixelFormat, std::string& error) {
    const QString size = QString("testsrc2=size=%1x%2:rate=30").arg(width).arg(height);
    return runFfmpeg({"-f", "lavfi", "-i", size}, {},
                     {"-frames:v", "1", "-c:v", "mjpeg", "-q:v", "4", "-pix_fmt", QString::fromStdString(pixelFormat),
                      "-f", "mjpeg"},
                     error);
}

std::vector<uint8_t> FfmpegStill::ntscDv(std::string& error) {
    // At 30000/1001 frames per second, 2 s spans 59.94 frame times, which gives the 60 pictures.
    return runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=720x480:rate=30000/1001"}, {},
                     {"-t", "2", "-target", "ntsc-dv", "-an", "-f", "dv"}, error);
}

std::vector<uint8_t> FfmpegStill::decode(const std::vector<uint8_t>& encoded, const std::string& pixelFormat,
                                         std::string& error, const std::string& inputFormat,
                                         const std::string& scalerFlags) {
    const QByteArray input(reinterpret_cast<const char*>(encoded.data()), qsizetype(encoded.size()));
    QStringList output;
    if (!scalerFlags.empty())
        output << "-sws_flags" << QString::fromStdString(scalerFlags);
    output << "-f" << "rawvideo" << "-pix_fmt" << QString::fromStdString(pixelFormat);
    return runFfmpeg({"-f", QString::fromStdString(inputFormat)}, input, output, error);
}
