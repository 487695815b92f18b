#pragma once

// The codes carried by BroadcastErrorNotifyCmd.
enum BroadcastErrorCode : int {
    ERROR_NO = 0,
    ERROR_SERVER_CONNECTION = 1,
    ERROR_CAMERA_OPEN = 2,
    ERROR_AUDIO_OPEN = 3,
    ERROR_CAPTURE_CARD_ASYNC = 4,
    ERROR_CPU_TOO_SLOW = 5,
    ERROR_NO_AUDIO_INPUT = 6,
    ERROR_VP6_ENCODER = 7,
    ERROR_H264_ENCODER = 8,
    ERROR_RESTART = 9,
    ERROR_CAMERA = 10,
    ERROR_DESKTOP_CAPTURE = 11,
    ERROR_AUDIO_RECORDING = 12,
    ERROR_SLOW_CONNECTION = 13,
    ERROR_THREAD_STUCK = 14,
    ERROR_VIDEO_ENCODER_STUCK = 15,
    ERROR_AUDIO_ENCODER_STUCK = 16,
    ERROR_NO_MEMORY = 17,
    ERROR_FRAME_LIMIT = 18,
    ERROR_PREVIEW_TIME_LIMIT = 19,
    ERROR_AUTOMATIC_RESTART = 20,
};

// What the root does about a broadcast's first error once the stop has finished.
enum class BroadcastErrorReaction {
    None,
    Message,
    Reconnect,
    // Reconnect during an automatic restart, a message otherwise.
    ReconnectWhileRestarting,
};

// The reaction and the fixed user text of one code, from one table. Codes without a row (0 and
// above 20) have no reaction. The frame-limit and preview-limit texts are built from settings, so
// their rows carry no text.
struct BroadcastErrorInfo {
    BroadcastErrorReaction reaction = BroadcastErrorReaction::None;
    const char* message = nullptr;
    bool largeBox = false;
};

BroadcastErrorInfo broadcastErrorInfo(int code);
// The codes after which a stop belongs to an automatic restart.
bool beginsAutomaticRestart(int code);
