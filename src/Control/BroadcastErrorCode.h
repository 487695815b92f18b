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
    ERROR_NO_STREAM_PROFILES = 21, // a multi-quality level none of whose profiles has a chain
    ERROR_AUDIO_ENCODER = 22,      // an audio encoder that cannot open for its profile's format
    ERROR_STREAM_REFUSED = 23,     // the ingest refused the stream at every try: no more tries
};
