#include "platform/mp4_merge/Mp4MergeArguments.h"
#include "platform/mp4_merge/TsRemux.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // The segment and its folder are published by web servers: readable as the umask allows, never
    // writable by others.
    ::umask(::umask(0) | 022);
    const Mp4MergeArguments args = Mp4MergeArguments::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!args.error.empty()) {
        std::fprintf(stderr, "mp4_merge: %s\nusage: mp4_merge -a -c ts -i <mp4> -o <ts> [-offset <ms>]\n",
                     args.error.c_str());
        return 2;
    }
    bool writing = false;
    const std::string failure = remuxMp4ToTs(args.input, args.output, args.offsetMs, writing);
    if (!failure.empty()) {
        std::fprintf(stderr, "mp4_merge: %s: %s\n", args.input.c_str(), failure.c_str());
        // 1: the segment could not be written (a full disk may have room later); 3: the chunk
        // itself cannot be converted.
        return writing ? 1 : 3;
    }
    return 0;
}
