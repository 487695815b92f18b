#pragma once

#include "Control/Mutex.h"

#include <pugixml.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace settings {

using XmlDocumentHandle = std::shared_ptr<pugi::xml_document>;

// Owner of the parsed settings files. It keeps one parsed document per file name (the full path),
// reads a file on its first use, answers item lookups by element path and by keyed list, creates
// missing elements on demand, copies sections between files and writes documents back.
//
// Threads: the GUI thread and the commander threads that handle a broadcast start both read the
// store, and reads may create items, so every operation runs under one recursive lock. Section
// objects take the same lock (mutex()) around operations that need several calls to stay together.
//
// Failures: a file that cannot be parsed is logged, moved aside to its name + ".broken" so that
// nothing the user had is lost, and replaced by its shipped copy when it has one (written at once,
// and noted for TakeReplacedFiles); without one the document starts empty, so the readers fill in
// defaults.
// Saves write a temporary file beside the target (owner-only) and rename it over the target; a
// failed save is logged and leaves the file on disk as it was.
class XMLManager {
public:
    static const char* const root_tag;

    XMLManager() = default;
    virtual ~XMLManager() = default;
    XMLManager(const XMLManager&) = delete;
    XMLManager& operator=(const XMLManager&) = delete;

    virtual XmlDocumentHandle Load(const std::string& fileName, const std::string& section, bool force);
    virtual bool GetValue(std::string& value, const XmlDocumentHandle& doc, const std::string& section,
                          const std::string& item);
    virtual std::string GetValue(const XmlDocumentHandle& doc, const std::string& section,
                                 const std::string& item);
    virtual void SetValue(const XmlDocumentHandle& doc, const std::string& section, const std::string& item,
                          const std::string& value);
    virtual bool Save(const std::string& fileName);
    virtual XmlDocumentHandle Copy(const std::string& destFile, const std::string& destSection,
                                   const std::string& srcFile, const std::string& srcSection);

    // The shipped default that replaces `fileName` when it is damaged. A shipped copy that does not
    // parse either leaves the empty document.
    void SetShippedCopy(const std::string& fileName, const std::string& shippedFile);
    // The files replaced by their shipped copy since the last call, in the order it happened.
    std::vector<std::string> TakeReplacedFiles();

    static void CreateXML(pugi::xml_document& doc);
    static void CopyNodes(pugi::xml_node dest, pugi::xml_node src);

    bool FindNodeValue(const XmlDocumentHandle& doc, const std::string& section, const std::string& item,
                       pugi::xml_node& node);
    bool FindOrCreateNodeValue(const XmlDocumentHandle& doc, const std::string& section,
                               const std::string& item, pugi::xml_node& node);
    static bool FindNodeValue(pugi::xml_node element, const std::string& child, pugi::xml_node& node);
    static bool FindOrCreateNodeValue(pugi::xml_node element, const std::string& child, pugi::xml_node& node);

    std::vector<std::string> GetTagValuesList(const XmlDocumentHandle& doc, const std::string& section,
                                              const std::string& list, const std::string& item);
    void SetTagValuesList(const XmlDocumentHandle& doc, const std::string& section, const std::string& list,
                          const std::string& item, const std::vector<std::string>& values);
    pugi::xml_node FindValueFromList(const XmlDocumentHandle& doc, const std::string& section,
                                     const std::string& list, const std::string& item,
                                     const std::string& keyName, const std::string& keyValue);
    void SetValueInList(const XmlDocumentHandle& doc, const std::string& section, const std::string& list,
                        const std::string& item, const std::string& keyName, const std::string& keyValue,
                        const std::string& valueName, const std::string& value);

    // Keyed lookup relative to a node: "./" + list + "/" + item + "[" + keyName + "=$key]", the key's
    // text bound as a variable so that it never becomes part of the query.
    static pugi::xml_node FindKeyedNode(pugi::xml_node from, const std::string& path,
                                        const std::string& keyName, const std::string& keyValue);
    // Every node matching a relative or absolute path; an unusable path is logged and matches nothing.
    static pugi::xpath_node_set SelectNodes(pugi::xml_node from, const std::string& path);

    // The element at "/" + root + "/" + section + "/" + item, runs of "/" counting as one.
    static pugi::xml_node ElementByPath(const pugi::xml_document& doc, const std::string& path);

    // The whole document as it would be saved: the declaration line, tab indentation, every character
    // outside ASCII as a decimal character reference.
    static std::string Serialize(const pugi::xml_document& doc);

    Mutex& mutex() const { return m_lock; }

private:
    void ReadFile(const std::string& fileName, pugi::xml_document& doc);
    // Writes the shipped copy of a file just moved aside in its place and reads it; false, with the
    // document empty, when there is none or it cannot be used.
    bool ReplaceWithShippedCopy(const std::string& fileName, pugi::xml_document& doc);
    XmlDocumentHandle& Entry(const std::string& fileName);

    mutable Mutex m_lock;
    std::map<std::string, XmlDocumentHandle> m_documents;
    std::map<std::string, std::string> m_shippedCopies;
    std::vector<std::string> m_replacedFiles;
};

} // namespace settings
