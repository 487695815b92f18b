/*
 * Answers what follows a broadcast error by looking its code up in one constant table.
 * broadcastErrorInfo() returns a copy of the row and beginsAutomaticRestart() takes the reaction
 * from it, so changing a row alters both answers. The texts are only marked for translation, in
 * the "GlobalCommander" context; they come back untranslated, and a translation has to be looked
 * up with that same context.
 */
#include "application/BroadcastErrorInfo.h"

#include <QtGlobal>

#include <array>
#include <cstddef>

namespace {

using R = BroadcastErrorReaction;

// Row i is code i.
const std::array<BroadcastErrorInfo, 24> kErrors = {{
    {R::None, nullptr, false},
    {R::ReconnectWhileRestarting, QT_TRANSLATE_NOOP("GlobalCommander", "Error connecting to server"), false},
    {R::Message, QT_TRANSLATE_NOOP("GlobalCommander", "Error opening camera (it can be busy)"), false},
    {R::Message, QT_TRANSLATE_NOOP("GlobalCommander", "Error opening audio device"), false},
    {R::Message, QT_TRANSLATE_NOOP("GlobalCommander", "Capture Card asynhronization detected"), false},
    {R::Message,
     QT_TRANSLATE_NOOP(
         "GlobalCommander",
         "You computer CPU is not able to encode at the desired quality,||bitrate and frame rate resulting "
         "in "
         "dropped "
         "frames.||Please lower the quality setting and start streaming again. If you are doing double||or "
         "triple bit "
         "rate encoding, please reduce to the lower number of streams."),
     true},
    {R::Message,
     QT_TRANSLATE_NOOP("GlobalCommander", "No audio is coming in from your selected audio||device. Please "
                                          "fix it or change||to a different device "
                                          "in "
                                          "the Preferences dialog box."),
     false},
    {R::Message, QT_TRANSLATE_NOOP("GlobalCommander", "Error initialization VP6 encoder"), false},
    {R::Message, QT_TRANSLATE_NOOP("GlobalCommander", "Error initialization H264VSofts encoder"), false},
    {R::Reconnect, nullptr, false},
    {R::Message, QT_TRANSLATE_NOOP("GlobalCommander", "Camera error"), false},
    {R::Message, QT_TRANSLATE_NOOP("GlobalCommander", "Recording Desktop error"), false},
    {R::Message, QT_TRANSLATE_NOOP("GlobalCommander", "Audio recording error"), false},
    {R::Message,
     QT_TRANSLATE_NOOP("GlobalCommander",
                       "You have problem with internet connection.||Try to set lower bandwith"),
     false},
    {R::Reconnect, nullptr, false},
    {R::Reconnect, nullptr, false},
    {R::Reconnect, nullptr, false},
    {R::Message,
     QT_TRANSLATE_NOOP("GlobalCommander", "Ostrivane ran out of memory.||Please close other memory-intensive "
                                          "applications||and restart Ostrivane"),
     false},
    {R::Message, nullptr, false},
    {R::Message, nullptr, false},
    {R::Reconnect, nullptr, false},
    {R::Message, QT_TRANSLATE_NOOP("GlobalCommander", "The selected quality has no stream profiles"), false},
    {R::Message, QT_TRANSLATE_NOOP("GlobalCommander", "Error initialization AAC audio encoder"), false},
    {R::Message,
     QT_TRANSLATE_NOOP("GlobalCommander",
                       "The server refused the stream.||Check the stream key and the channel,||then go live again."),
     false},
}};
// Ties the declared array size to the highest code: ERROR_STREAM_REFUSED is 23, hence 24 rows. A
// new code after it needs a larger size and its row at the end. Only sizes are compared, so the
// order of the rows has to be kept by hand.
static_assert(kErrors.size() == ERROR_STREAM_REFUSED + 1, "one row per code, row i is code i");

} // namespace

BroadcastErrorInfo broadcastErrorInfo(int code) {
    // The range is checked on the signed value, before the cast could turn -1 into a huge index.
    // Both -1 and 24 yield the defaults: reaction None, no text, largeBox false.
    if (code < 0 || code >= int(kErrors.size()))
        return {};
    return kErrors[std::size_t(code)];
}

bool beginsAutomaticRestart(int code) {
    // True for codes 9, 14, 15, 16 and 20. Code 1 has the separate reaction
    // ReconnectWhileRestarting, so a failed server connection does not begin a restart by itself.
    return broadcastErrorInfo(code).reaction == BroadcastErrorReaction::Reconnect;
}
