/*
 * Reads the command line from left to right into a Mp4MergeArguments, stopping at the first
 * argument it cannot take, and then checks that the needed options were there. Callers must look
 * at error first, as the other fields may be half filled when it is set.
 */
#include "platform/mp4_merge/Mp4MergeArguments.h"

#include <cerrno>
#include <cstdlib>

Mp4MergeArguments Mp4MergeArguments::parse(const std::vector<std::string>& args) {
    Mp4MergeArguments parsed;
    std::string container;
    bool audio = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "-a") {
            audio = true;
        } else if (arg == "-c" && hasValue) {
            container = args[++i];
        } else if (arg == "-i" && hasValue) {
            parsed.input = args[++i];
        } else if (arg == "-o" && hasValue) {
            parsed.output = args[++i];
        } else if (arg == "-offset" && hasValue) {
            const std::string& text = args[++i];
            char* end = nullptr;
            errno = 0;
            parsed.offsetMs = std::strtoll(text.c_str(), &end, 10);
            // strtoll stops at the first character it cannot use, so "12x" leaves end at 'x'.
            // Empty text leaves end at the terminator and needs its own test; a number too large
            // sets errno.
            if (text.empty() || *end != '\0' || errno != 0 || parsed.offsetMs < 0)
                parsed.error = "bad offset \"" + text + "\"";
        } else {
            // An option at the very end without its value lands here too: "-a -c" gives unknown
            // argument "-c".
            parsed.error = "unknown argument \"" + arg + "\"";
        }
        if (!parsed.error.empty())
            return parsed;
    }
    if (!audio || container != "ts")
        parsed.error = "only \"-a -c ts\" is supported";
    else if (parsed.input.empty() || parsed.output.empty())
        parsed.error = "both -i and -o are needed";
    return parsed;
}
