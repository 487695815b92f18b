#pragma once

extern "C" {
#include <libavutil/error.h>
}

#include <string>

// The text libav* gives for one of its error codes.
inline std::string avErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}
