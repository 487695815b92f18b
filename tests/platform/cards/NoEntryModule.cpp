// A module that is no driver: it lacks the entry points.
extern "C" __attribute__((visibility("default"))) int ostrivane_something_else() {
    return 0;
}
