// libFuzzer target: any bytes as an encoder configuration file. The reader must neither crash nor
// read out of bounds, and what it leaves must stay inside the ranges it promises.
#include "platform/codec/EncoderSettings.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EncoderSettings settings;
    ApplyEncoderSettingsText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.cfg",
                             settings);
    if (settings.rc_qp_max < 0 || settings.rc_qp_max > 51 || settings.speed_p < 0 || settings.speed_p > 9 ||
        settings.gop_keyframes < 1 || settings.svc_num_layers > EncoderSettings::kMaxLayers)
        std::abort();
    return 0;
}
