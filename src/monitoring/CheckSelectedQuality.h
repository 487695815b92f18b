#pragma once

#include <string>

// The profile of the machine (model, processor, processor and core counts, memory), as the basis
// for judging whether a quality level suits it. The figures come from the kernel (/proc and the
// board's DMI identity below a root folder), composed into a report of "Tag: value" lines and read
// back field by field with findTag; a figure the machine does not give reads " - ". Its judgement
// accepts every level. Used on any one thread at a time; nothing in the program creates it.
class CheckSelectedQuality {
public:
    explicit CheckSelectedQuality(std::string rootFolder = "/");

    // Fills the seven fields; false, leaving them as they were, when no figure could be read.
    bool getSysParam();
    // The text between the first occurrence of tag and the next occurrence of end after it;
    // " - " when either is missing.
    static std::string findTag(const std::string& text, const std::string& tag, const std::string& end);
    bool isDesiredQuality() const { return true; }
    // The report getSysParam reads, one "Tag: value" line per figure the machine gives.
    std::string composeReport() const;

    std::string m_modelName;
    std::string m_modelIdentifier;
    std::string m_processorName;
    std::string m_processorSpeed;
    std::string m_numberOfProcessors;
    std::string m_totalNumberOfCores;
    std::string m_memory;

private:
    std::string m_root;
};
