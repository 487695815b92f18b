#pragma once

// Logs "<step> <error>" when the GL reports an error, at most once a second per call site kind.
void logGlError(const char* step);
