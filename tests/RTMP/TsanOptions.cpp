// ThreadSanitizer reads these before TSAN_OPTIONS: the reports from inside Qt's uninstrumented
// network code are suppressed (see tsan.supp). Other builds never call it.
extern "C" const char* __tsan_default_options() {
    return "suppressions=" OSTRIVANE_SOURCE_DIR "/tests/RTMP/tsan.supp";
}
