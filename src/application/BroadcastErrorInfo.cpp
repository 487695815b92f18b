#include "application/BroadcastErrorInfo.h"

#include <array>
#include <cstddef>

namespace {

using R = BroadcastErrorReaction;

// Row i is code i.
const std::array<BroadcastErrorInfo, 24> kErrors = {{
    {R::None, nullptr, false},
    {R::ReconnectWhileRestarting, "Error connecting to server", false},
    {R::Message, "Error opening camera (it can be busy)", false},
    {R::Message, "Error opening audio device", false},
    {R::Message, "Capture Card asynhronization detected", false},
    {R::Message,
     "You computer CPU is not able to encode at the desired quality,||bitrate and frame rate resulting in "
     "dropped "
     "frames.||Please lower the quality setting and start streaming again. If you are doing double||or "
     "triple bit "
     "rate encoding, please reduce to the lower number of streams.",
     true},
    {R::Message,
     "No audio is coming in from your selected audio||device. Please fix it or change||to a different device "
     "in "
     "the Preferences dialog box.",
     false},
    {R::Message, "Error initialization VP6 encoder", false},
    {R::Message, "Error initialization H264VSofts encoder", false},
    {R::Reconnect, nullptr, false},
    {R::Message, "Camera error", false},
    {R::Message, "Recording Desktop error", false},
    {R::Message, "Audio recording error", false},
    {R::Message, "You have problem with internet connection.||Try to set lower bandwith", false},
    {R::Reconnect, nullptr, false},
    {R::Reconnect, nullptr, false},
    {R::Reconnect, nullptr, false},
    {R::Message,
     "Ostrivane ran out of memory.||Please close other memory-intensive applications||and restart Ostrivane",
     false},
    {R::Message, nullptr, false},
    {R::Message, nullptr, false},
    {R::Reconnect, nullptr, false},
    {R::Message, "The selected quality has no stream profiles", false},
    {R::Message, "Error initialization AAC audio encoder", false},
    {R::Message, "The server refused the stream.||Check the stream key and the channel,||then go live again.",
     false},
}};
static_assert(kErrors.size() == ERROR_STREAM_REFUSED + 1, "one row per code, row i is code i");

} // namespace

BroadcastErrorInfo broadcastErrorInfo(int code) {
    if (code < 0 || code >= int(kErrors.size()))
        return {};
    return kErrors[std::size_t(code)];
}

bool beginsAutomaticRestart(int code) {
    return broadcastErrorInfo(code).reaction == BroadcastErrorReaction::Reconnect;
}
