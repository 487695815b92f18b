#pragma once

#include <functional>
#include <map>
#include <string>

// What the benchmarks of the gui_main_bench program share: the count of heap allocations so far
// (the program replaces the global operator new) and the lines printed after every run, each from
// the real times of the benchmarks by name.
long long heapAllocationCount();

using BenchTimes = std::map<std::string, double>;
// Registers a summary printed after the runs; answers true, for a static initialiser.
bool addBenchSummary(std::function<void(const BenchTimes&)> print);
