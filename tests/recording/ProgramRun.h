#pragma once

#include <string>
#include <vector>

// Runs a program (no shell) and collects what it printed on standard output and standard error.
struct ProgramRun {
    bool started = false; // false when the program is not installed
    int exitCode = -1;
    std::string output;

    static ProgramRun run(const std::vector<std::string>& argv);
};
