#pragma once

#include "Control/CommandTarget.h"
#include "Control/Mutex.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class H264vSoftsDecoder;

// Decodes the encoded frames of a pin: "H264VSOFTS" or "H264IPP" frames in on pin 0, decoded
// "YUV12" pictures out on pin 1, and every packet it received on unchanged on pin 2. Not threaded:
// it runs on its sender's thread. The decoder exists from the first start to the last stop; the
// stop first sends the pictures the decoder still holds.
//
// "H264VSOFTS" frames carry no parameter sets: the SendSpsPpsCmd the encoder announces its stream
// with gives them, per profile, and they go to the decoder in front of that profile's next frame.
// The command may come from any thread.
class H264vSoftsDecoderCommander : public CommandTarget {
public:
    H264vSoftsDecoderCommander(CommandTarget* parent, const char* name);
    ~H264vSoftsDecoderCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceiveCommandPacket(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void OnStopCommandPacket() override;

    bool hasDecoder();

private:
    struct ParameterSets {
        std::vector<uint8_t> sps;
        std::vector<uint8_t> pps;
        bool given = false; // handed to the running decoder
    };

    void destroyDecoder();

    Mutex m_mutex; // the decoder and the parameter sets
    std::unique_ptr<H264vSoftsDecoder> m_decoder;
    std::map<int32_t, ParameterSets> m_parameterSets; // by profile id
    int32_t m_profileGiven = -1;                      // the profile whose sets the decoder has
};
