#pragma once

class RootServices;

// The "source_time_out" setting: how long the sources may take to deliver their first frame and
// to answer a start or a stop. 0 or less (a hand-edited file) would be no wait at all, so the
// default (30000 ms) is used and `who` says so in the log, once per `logged` flag (every time
// without one).
int SourceTimeOutMs(RootServices* root, const char* who, bool* logged = nullptr);
