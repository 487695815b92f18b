#include "h264vsofts/IppLibrary.h"

#include "Control/DebugLog.h"

void IppOpen() {
    DebugLog("codec library opened");
}

void IppClose() {}
