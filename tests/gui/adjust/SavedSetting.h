#pragma once

#include <string>

class RecordingRoot;

// Saves the root's settings files and reads one item of the global section back from the file
// with xmllint, as another program would see it.
std::string savedGlobalItem(RecordingRoot& root, const std::string& key);
