/*
 * Gives a test a temporary directory and whole-file read and write helpers, so that it can prepare
 * settings files and inspect what was saved.
 */
#pragma once

#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>

// A private folder for one test's settings files, removed when the test ends.
class SettingsFolder {
public:
    std::string path() const { return m_dir.path().toStdString() + "/"; }
    std::string file(const std::string& name) const { return path() + name; }

    void write(const std::string& name, const std::string& text) const {
        // The temporary stream closes at the end of this statement, so the file is complete on
        // return.
        std::ofstream(file(name), std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        std::ostringstream text;
        // A file that cannot be opened gives an empty string; use exists() to tell the two apart.
        text << in.rdbuf();
        return text.str();
    }
    bool exists(const std::string& name) const { return std::ifstream(file(name)).good(); }

private:
    QTemporaryDir m_dir;
};
