#pragma once

// The program's version, carried in the log, the settings files and crash reports.
inline constexpr const char* kProgramVersion = "20.2.39";
