#pragma once

#include "RTMP/FlashField.h"

// AMF0 null (marker 5): the marker alone.
class FlashFieldNull : public FlashField {
public:
    FlashFieldNull() : FlashField(kNull) {}
};
