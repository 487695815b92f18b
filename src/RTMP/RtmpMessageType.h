#pragma once

// The message type ids of the protocol: the type byte of a message header, and the kind of the
// message object that reads such a message.
namespace RtmpMessageType {
enum : int {
    ChunkSize = 1,
    Abort = 2,
    Acknowledgement = 3,
    UserControl = 4,
    AckWindowSize = 5,
    PeerBandwidth = 6,
    Audio = 8,
    Video = 9,
    // A command whose body starts with a zero byte before the AMF0 values.
    LeadingZeroCommand = 17,
    Notify = 18,
    SharedObject = 19,
    Command = 20,
};
} // namespace RtmpMessageType

// The chunk streams this client sends on.
namespace RtmpChunkStream {
enum : int {
    // Protocol control: chunk size, acknowledgements.
    Control = 2,
    // connect, createStream and the player's other calls.
    Connection = 3,
    // The calls and data of the published or played stream.
    StreamCalls = 4,
    // play and receiveAudio.
    Play = 8,
};
} // namespace RtmpChunkStream
