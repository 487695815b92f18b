/*
 * Reads a setting back through an XML parser in a child process, so a test sees what is on disk
 * and not the settings object in memory.
 */
#include "SavedSetting.h"

#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

#include <cstdio>

std::string savedGlobalItem(RecordingRoot& root, const std::string& key) {
    EXPECT_EQ(std::system("command -v xmllint >/dev/null 2>&1"), 0)
        << "xmllint is missing: install the Debian package libxml2-utils";
    root.settings().Save();
    const std::string file = root.settings().GetGlobal()->fileName();
    // string() of a missing node is empty, so an absent item and an empty one both come back as
    // "".
    const std::string command = "xmllint --xpath 'string(/settings/global/" + key + ")' '" + file + "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}
