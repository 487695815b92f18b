#pragma once

// Where the broadcast sequence of the root stands.
enum BroadcastState : int {
    BROADCAST_IDLE = 0,
    BROADCAST_STARTING = 1,
    BROADCAST_BROADCASTING = 2,
    BROADCAST_STOPPING = 3,
    BROADCAST_RECONNECT_PENDING = 4,
    BROADCAST_AUDIO_TEST = 5, // the preferences run their audio test on the pipeline
};
