#pragma once

#include <string>

namespace settings {

// One surface of an effect in the stored effect list.
struct EffectSurface {
    std::string id;
    std::string name;
    std::string type;
    int X1 = 0, X2 = 0, X3 = 0, X4 = 0;
    int Y1 = 0, Y2 = 0, Y3 = 0, Y4 = 0;
    int Z1 = 0, Z2 = 0, Z3 = 0, Z4 = 0;
};

} // namespace settings
