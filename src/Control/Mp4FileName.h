#pragma once

#include <string>

// The name record of one recording file, as the recorder opened it and as the list of recorded
// files keeps it (a rename after the broadcast rebuilds the full name of a whole-broadcast file).
struct Mp4FileName {
    std::string fullName;  // path of the file
    std::string folder;    // the recording folder
    std::string prefix;    // "Marendowle Ostrivane", or the name the user gave the recording
    std::string timeStamp; // local time of the open, "%d%02d%02d-%02d%02d%02d"
    std::string suffix;    // the profile's video plus audio bit rate, decimal
    bool isChunk = false;  // fullName is a chunk name

    // fullName = folder + "/" + prefix + "-" + timeStamp + "_" + suffix + ".mp4".
    void BuildFullName();
};
