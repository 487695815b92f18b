#pragma once

#include <QString>

#include <string>
#include <vector>

// Opens the program log in a fresh temporary folder and reads back what reached the file.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();

    const std::string& folder() const { return m_folder; }
    std::string logPath() const { return m_folder + "/qt.log"; }
    // Every line of the file, as written.
    std::vector<std::string> fileLines() const;
    // The messages of the file, without level word and time stamp.
    std::vector<std::string> messages() const;

private:
    std::string m_folder;
};

// Redirects standard output into a file for the lifetime of the object.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    // Restores standard output and answers what was written meanwhile.
    std::string finish();

private:
    int m_saved = -1;
    std::string m_path;
    bool m_finished = false;
};
