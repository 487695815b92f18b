#pragma once

// Error codes of the file writer and of its streams. A code, once set, stays until the next Open.
enum FileWriterError : int {
    FileWriterOk = 0,
    FileWriterCantOpen = 1,
    FileWriterCantWrite = 2,
    FileWriterCantRead = 3,
};

inline const char* FileWriterErrorText(int code) {
    switch (code) {
    case FileWriterOk:
        return "Ok";
    case FileWriterCantOpen:
        return "Can't Open file";
    case FileWriterCantWrite:
        return "Can't Write file";
    case FileWriterCantRead:
        return "Can't Read file";
    default:
        return "Unknown";
    }
}
