/*
 * Walks an archive with minizip and unpacks each entry into memory, in the order the archive lists
 * them; zipEntryNames does the same walk and keeps only the names. An archive that does not open
 * gives an empty list, just like one without entries.
 */
#pragma once

#include <QFile>
#include <QString>

#include <minizip/unzip.h>

#include <string>
#include <vector>

// Reads back a zip archive the program wrote: every entry's name, content and stored DOS date.
struct ZipEntry {
    std::string name;
    std::string content;
    unsigned long dosDate = 0;
};

inline std::vector<ZipEntry> readZip(const QString& path) {
    std::vector<ZipEntry> entries;
    unzFile zip = unzOpen(QFile::encodeName(path).constData());
    if (!zip)
        return entries;
    // Any code other than UNZ_OK ends the walk, the end of the list included.
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info info;
        char name[512];
        unzGetCurrentFileInfo(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
        // Sized from the entry's uncompressed length, so one read call can take the whole content.
        std::string content(info.uncompressed_size, '\0');
        unzOpenCurrentFile(zip);
        // An entry of length zero, such as a folder, has nothing to read.
        if (!content.empty())
            unzReadCurrentFile(zip, content.data(), unsigned(content.size()));
        unzCloseCurrentFile(zip);
        entries.push_back({name, content, info.dosDate});
    }
    unzClose(zip);
    return entries;
}

inline std::vector<std::string> zipEntryNames(const QString& path) {
    std::vector<std::string> names;
    for (const ZipEntry& entry : readZip(path))
        names.push_back(entry.name);
    return names;
}
