#pragma once

#include <string>

// Number of processors available to this process; never below 1.
int getCoresCount();

// The kernel id of the calling thread: a stable integer for log lines.
int currentThreadNumber();

// Processor affinity of a kernel thread, expressed as the number of the first processor in its
// mask; -1 when it cannot be read. Nothing in the program calls these; they are kept for tuning.
int GetAffinity(unsigned int thread);
void SetAffinity(unsigned int thread, int tag);

// Raises the calling thread to the round-robin real-time class; 1 on success, 0 when the system
// refused (usually for lack of the right to do so). The arguments are not used.
int set_realtime(int period, int computation, int constraint);

// `source` with every occurrence of `pattern` (left to right, no overlap) replaced.
std::string replace_all(const std::string& pattern, const std::string& replacement,
                        const std::string& source);

// Removes the spaces (code 32 only) at both ends, in place.
void trimItFrombothSides(std::string& text);
