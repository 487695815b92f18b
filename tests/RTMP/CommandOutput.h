#pragma once

#include <cstdio>
#include <string>

// Runs a shell command and returns what it printed (standard output and error together) and its
// exit status.
inline int runCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe))
        output += line;
    return ::pclose(pipe);
}
