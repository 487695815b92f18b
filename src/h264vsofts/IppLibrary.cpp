/*
 * Hands the library set-up to the encoder class's static initialiser.
 */
#include "h264vsofts/IppLibrary.h"

#include "h264vsofts/h264ippEncoder.h"

void IppOpen() {
    h264ippEncoder::IPPStaticInit();
}

void IppClose() {}
