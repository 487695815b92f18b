// libFuzzer target over the sign-in service's answer readers: any bytes a server sends.
#include "gui/account/service/ServiceAnswers.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    CheckLoginAnswer(answer);
    for (const ChannelInfo& channel : CheckChannelsListAnswer(answer))
        if (!channel.valid || channel.shortName.empty())
            __builtin_trap();
    return 0;
}
