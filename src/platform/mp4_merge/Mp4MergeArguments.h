#pragma once

#include <string>
#include <vector>

// The converter's command line: "-a -c ts -i <mp4> -o <ts>" and, optionally, "-offset <ms>" (where
// the segment starts on the broadcast's time line).
struct Mp4MergeArguments {
    std::string input;
    std::string output;
    long long offsetMs = 0;
    std::string error; // empty when the line was understood

    static Mp4MergeArguments parse(const std::vector<std::string>& args);
};
