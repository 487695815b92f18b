#pragma once

#include <cstdio>
#include <regex>
#include <string>

// Runs a shell command (sox, mostly) and answers what it printed, standard error included.
inline std::string runCommand(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

// One figure of sox's stat report ("RMS     amplitude", "Maximum amplitude"); -1e9 when missing.
inline double statValue(const std::string& stat, const std::string& name) {
    std::smatch match;
    if (!std::regex_search(stat, match, std::regex(name + ":\\s+(-?[0-9.]+)")))
        return -1e9;
    return std::stod(match[1]);
}
