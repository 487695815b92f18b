#pragma once

#include <functional>
#include <map>
#include <string>

class ServiceStandIn;

// The run's real times by benchmark name, each in its run's own unit.
using BenchTimes = std::map<std::string, double>;

// Runs the registered benchmarks under a QCoreApplication with the usual console output, then
// hands every run's real time to `summary`, which prints the ratios against the yardsticks.
int runBenchmarks(int argc, char** argv, const std::function<void(BenchTimes&)>& summary);

// One service stand-in for the whole program, started at the first call; null when it cannot
// start (the reason is printed).
ServiceStandIn* benchStandIn();
