#pragma once

// The codec library's one-time set-up and release, called once by main: before any encoder exists
// and after the root commander is gone. The set-up logs the library's version; the release has
// nothing to do.
void IppOpen();
void IppClose();
