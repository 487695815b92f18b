#pragma once

#include <string>
#include <utility>
#include <vector>

// The stored values that this run's command-line options replaced, kept in a small owner-only
// file beside the settings (".options_restore", hidden so no archive packs it) for as long as the
// options are in force. A run that ends normally gives the values back itself and removes the
// record; after a run that never reached its shut-down (killed, crashed, power lost) the next
// start finds the record and writes the values back into the global settings file before anything
// reads it. Only the items the options replace are ever written from a record.
class OptionsRestoreRecord {
public:
    using Values = std::vector<std::pair<std::string, std::string>>; // settings item, stored text

    // `settingsFolder` ends in "/".
    explicit OptionsRestoreRecord(std::string settingsFolder);

    // Replaces the record with these values; false, with a log line, when it cannot be written.
    bool write(const Values& values) const;
    void remove() const;

    // Gives back the values of a record left by an interrupted run, saves the global settings
    // file and removes the record. Answers whether a record was given back.
    static bool giveBackInterruptedRun(const std::string& settingsFolder);

    // The items a record may carry.
    static bool isRestorable(const std::string& item);

private:
    std::string path() const;
    static Values read(const std::string& path);

    std::string m_folder;
};
