/*
 * Applies luma gain, chroma gain and hue rotation to RGB frames in place as one 3x3 matrix. A
 * settings command builds the matrix and raises a reload flag for each pixel size; the next frame
 * of that size loads it into its transform before the pixels are changed. The matrix and flags are
 * shared between commands and packets under m_matrixLock. Other packets and pixel formats pass
 * through unchanged.
 */
#include "Commanders/ColorCorrectionCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/PacketWrites.h"
#include "Control/RateLimitedLog.h"
#include "Control/VideoFrame.h"

#include <cmath>
#include <memory>
#include <mutex>

namespace {

RateLimitedLog s_invalidCall;
RateLimitedLog s_shortFrame;

using Rows = double[3][3];

// The result is written while the inputs are still being read, so out must not be the same array
// as a or b.
void multiply(const Rows& a, const Rows& b, Rows& out) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
}

// True when rows of bytesPerLine bytes hold the frame's pixels and the buffer holds the rows.
bool rowsFit(const VideoFrame& frame, int pixelBytes) {
    if (frame.width <= 0 || frame.height <= 0 || !frame.data)
        return false;
    const int64_t row = int64_t(frame.width) * pixelBytes;
    if (frame.bytesPerLine < row)
        return false;
    // The last row needs no padding: a 4x2 RGB24 frame with 16 bytes per line needs 16 * 1 + 12 =
    // 28 bytes, not 32. The 64-bit arithmetic keeps large sizes from overflowing.
    return int64_t(frame.bytesPerLine) * (frame.height - 1) + row <= int64_t(frame.length);
}

} // namespace

ColorCorrectionCommander::ColorCorrectionCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name) {
    m_commander_id = kCommanderId;
}

ColorCorrectionCommander::~ColorCorrectionCommander() = default;

// Computes inverse * adjust * forward: to Y, U, V, adjusted there, and back. Luma 1, chroma 1 and
// angle 0 give the identity up to rounding. With weights that sum to 1, a grey pixel has U = V =
// 0, so it is only scaled by luma. The angle is in radians.
CMatrix3x3<double> ColorCorrectionCommander::CalcColorAdjustment_BGR(double kB, double kG, double kR,
                                                                     double luma, double chroma,
                                                                     double angle) {
    // Y, U = B - Y, V = R - Y from (B, G, R).
    const Rows forward = {{kB, kG, kR}, {1 - kB, -kG, -kR}, {-kB, -kG, 1 - kR}};
    // The inverse by cofactors over the determinant.
    const Rows& t = forward;
    // The determinant works out to -kG, so the green weight must not be zero; with kG = 0.587 it
    // is -0.587.
    const double det = t[0][0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1]) -
                       t[0][1] * (t[1][0] * t[2][2] - t[1][2] * t[2][0]) +
                       t[0][2] * (t[1][0] * t[2][1] - t[1][1] * t[2][0]);
    Rows inverse;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // inverse[r][c] = cofactor(c, r) / det
            const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
            // Cyclic indices carry the cofactor's sign, so no separate sign factor is needed: r =
            // 0, c = 1 gives t[2][1] * t[0][2] - t[2][2] * t[0][1].
            inverse[r][c] = (t[r0][c0] * t[r1][c1] - t[r0][c1] * t[r1][c0]) / det;
        }
    const double cosine = std::cos(angle), sine = std::sin(angle);
    // Y is scaled alone, while the (U, V) pair is rotated and scaled together. Chroma 0 removes
    // all colour and leaves B = G = R = luma * Y.
    const Rows adjust = {
        {luma, 0, 0}, {0, chroma * cosine, -chroma * sine}, {0, chroma * sine, chroma * cosine}};
    Rows adjusted, result;
    multiply(adjust, forward, adjusted);
    multiply(inverse, adjusted, result);
    CMatrix3x3<double> matrix;
    // The indices swap here: result has outputs as rows, whereas at() is given the input channel
    // first.
    for (int output = 0; output < 3; ++output)
        for (int input = 0; input < 3; ++input)
            matrix.at(input, output) = result[output][input];
    return matrix;
}

CMatrix3x3<double> ColorCorrectionCommander::matrix() const {
    std::lock_guard<Mutex> lock(m_matrixLock);
    return m_matrix;
}

void ColorCorrectionCommander::execCommand(Command* command) {
    auto* settings = dynamic_cast<ColorCorrectionSettingsCmd*>(command);
    if (!settings)
        return;
    logHandlerEnter(command);
    // One NaN or infinity would spread through the products into the matrix, so the whole command
    // is refused and the previous matrix stays. A standard other than 0 or 1 also changes nothing,
    // but without a log line.
    if (!std::isfinite(settings->lumaFactor) || !std::isfinite(settings->chromaFactor) ||
        !std::isfinite(settings->chromaAngle)) {
        DebugLog("ColorCorrectionCommander:: refused luma %f chroma %f angle %f, the correction stays",
                 settings->lumaFactor, settings->chromaFactor, settings->chromaAngle);
    } else if (settings->standard == 0 || settings->standard == 1) {
        const bool bt601 = settings->standard == 0;
        // Worked out before locking, so a frame waits at most for the copy. The weights are passed
        // in B, G, R order to match the matrix's channels.
        const CMatrix3x3<double> next =
            CalcColorAdjustment_BGR(bt601 ? 0.114 : 0.0722, bt601 ? 0.587 : 0.7152, bt601 ? 0.299 : 0.2126,
                                    settings->lumaFactor, settings->chromaFactor, settings->chromaAngle);
        std::lock_guard<Mutex> lock(m_matrixLock);
        m_matrix = next;
        // Each transform holds its own matrix and reloads only when a frame of its size arrives,
        // so both flags are needed.
        m_reload32 = true;
        m_reload24 = true;
    }
    logHandlerLeave(command);
}

// Takes over the packet: every path either deletes it or passes it to SendPacket.
void ColorCorrectionCommander::ReceivePacket(Packet* packet, int inputPin) {
    if (!isStarted()) {
        s_invalidCall.log("%s::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)", className());
        delete packet;
        return;
    }
    if (packet->kind != Packet::VideoFrameKind || inputPin != 0) {
        SendPacket(packet, inputPin);
        return;
    }
    auto* frame = static_cast<VideoFrame*>(packet);
    if (frame->format == VideoFrame::RGB24 || frame->format == VideoFrame::RGB32) {
        const bool wide = frame->format == VideoFrame::RGB32;
        // Checked before any pixel is touched, because the transform walks width, height and
        // bytesPerLine; a frame that fails is dropped, not sent on uncorrected.
        if (!rowsFit(*frame, wide ? 4 : 3)) {
            s_shortFrame.log(
                "ColorCorrectionCommander:: %s frame %dx%d, %d bytes per line, %u bytes: dropped",
                VideoFrame::formatName(frame->format), frame->width, frame->height, frame->bytesPerLine,
                frame->length);
            delete frame;
            return;
        }
        {
            // The lock covers only the matrix load and its flag. The pixel work runs after it, so
            // a settings command does not wait for a whole frame; a matrix arriving meanwhile
            // takes effect from a later frame.
            std::lock_guard<Mutex> lock(m_matrixLock);
            bool& reload = wide ? m_reload32 : m_reload24;
            if (reload) {
                if (wide)
                    m_transform32.SetMatrix(m_matrix);
                else
                    m_transform24.SetMatrix(m_matrix);
                reload = false;
            }
        }
        // Writable access is requested only for a frame about to be changed; other formats skip
        // this and go out as they came.
        auto* pixels = reinterpret_cast<uint8_t*>(writableData(*frame));
        if (wide)
            m_transform32.Transform(pixels, frame->width, frame->height, frame->bytesPerLine);
        else
            m_transform24.Transform(pixels, frame->width, frame->height, frame->bytesPerLine);
    }
    SendPacket(frame, 0);
}

void ColorCorrectionCommander::OnStartCommandPacket(Packet* startPacket) {
    DebugLog("ColorCorrectionCommander::OnStartCommandPacket");
    CommandTarget::OnStartCommandPacket(startPacket);
}

void ColorCorrectionCommander::OnStopCommandPacket() {
    DebugLog("ColorCorrectionCommander::OnStopCommandPacket");
    CommandTarget::OnStopCommandPacket();
}
