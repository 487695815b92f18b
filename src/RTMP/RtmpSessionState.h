#pragma once

// The state of one RtmpStream. Every session operation requires its own starting state and no
// failure moves the state back, so a session whose step failed is finished.
enum RtmpSessionState {
    RTMP_IDLE = 0,
    RTMP_TRANSPORT = 1,
    RTMP_OPENED = 2,
    RTMP_HANDSHAKEN = 3,
    RTMP_CONNECTED = 4,
    RTMP_STREAM_CREATED = 5,
    RTMP_PUBLISHING = 6
};
