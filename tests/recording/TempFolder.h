#pragma once

#include <string>

// A private folder for one test's files, removed with its contents at the end of the test.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    // Names of the files in the folder whose names end with `suffix`.
    int countEndingWith(const std::string& suffix) const;

private:
    std::string m_path;
};

// The whole content of a file; empty when it cannot be read.
std::string readText(const std::string& path);
