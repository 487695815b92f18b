#pragma once

// The codec library's one-time set-up and release, called once by main: before any encoder exists
// and after the root commander is gone. The encoders run on libavcodec, which needs no global
// set-up, so both only note the step in the log.
void IppOpen();
void IppClose();
