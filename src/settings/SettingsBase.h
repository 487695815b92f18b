#pragma once

#include "settings/XMLManager.h"
#include "settings/XmlValue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace settings {

// Sees one element of a settings document. The node is valid only during the call: a reload
// frees it, so it never leaves the lock the call runs under.
using XmlNodeVisitor = std::function<void(pugi::xml_node)>;

// One section element of one settings file, seen as a set of named items with typed reads,
// writes, value lists and keyed lists. Every object of one file shares that file's parsed document
// through the process-wide XMLManager, so a save of one section writes the others too.
//
// Threads: any thread may call; the document work runs under the manager's lock, and the
// customized flag is atomic. Reads create what they miss (see GetItemContent).
class SettingsBase {
public:
    static XMLManager m_xmlmanager;

    SettingsBase() = default;
    virtual ~SettingsBase() = default;
    SettingsBase(const SettingsBase&) = delete;
    SettingsBase& operator=(const SettingsBase&) = delete;

    virtual void Init(const std::string& fileName, const std::string& sectionName);
    virtual void Load();
    virtual void ReLoad();
    virtual void Save();

    // The item's text; a missing item is created empty.
    virtual std::string GetItemContent(const std::string& key);
    // True and the text when the item exists and has content; nothing is created.
    virtual bool GetItemContent(std::string& text, const std::string& key);
    // Writes the text and marks the section customized when it differs from the stored one.
    virtual void SetItemContent(const std::string& key, const std::string& text);
    virtual void SetItemContentNoCustomize(const std::string& key, const std::string& text);

    virtual std::string GetValue(const std::string& list, const std::string& item, const std::string& keyName,
                                 const std::string& keyValue, const std::string& valueName);
    // Runs `visit` on the keyed entry, under the document's lock; false, with no call, when the
    // entry is missing.
    virtual bool GetValueNode(const std::string& list, const std::string& item, const std::string& keyName,
                              const std::string& keyValue, const XmlNodeVisitor& visit);
    virtual std::string GetValue2(const std::string& list, const std::string& item,
                                  const std::string& keyName, const std::string& keyValue,
                                  const std::string& subList, const std::string& subItem,
                                  const std::string& subKeyName, const std::string& subKeyValue,
                                  const std::string& valueName);
    // Runs `visit` on every sub item of the keyed entry, in document order, under the lock;
    // answers how many there were.
    virtual int GetValue2(const std::string& list, const std::string& item, const std::string& keyName,
                          const std::string& keyValue, const std::string& subList, const std::string& subItem,
                          const XmlNodeVisitor& visit);
    // Runs `visit` on the keyed sub item of the keyed entry, under the lock; false, with no call,
    // when either is missing.
    virtual bool GetValue2(const std::string& list, const std::string& item, const std::string& keyName,
                           const std::string& keyValue, const std::string& subList,
                           const std::string& subItem, const std::string& subKeyName,
                           const std::string& subKeyValue, const XmlNodeVisitor& visit);
    virtual void SetValue(const std::string& list, const std::string& item, const std::string& keyName,
                          const std::string& keyValue, const std::string& valueName,
                          const std::string& value);

    // Replaces this section by a deep copy of the other's and saves this file at once.
    virtual void Copy(SettingsBase& other);
    virtual std::string GetXmlVersion();
    virtual bool IsCustomized();
    virtual void SetCustomized();
    void ResetModifiedFlag() { m_customized = false; }

    XmlValue GetItemValue(const std::string& key) { return XmlValue(GetItemContent(key)); }
    // The typed read used throughout: a present item is converted (false, 0 or 0.0 when it does not
    // read), a missing one is created holding the default, which is returned. For bool, int and double.
    template <typename T> T GetItemValue(const std::string& key, T defaultValue);
    void SetItemValue(const std::string& key, const XmlValue& value) { SetItemContent(key, value.text()); }

    std::vector<std::string> GetValuesList(const std::string& list, const std::string& item);
    void SetValuesList(const std::string& list, const std::string& item,
                       const std::vector<std::string>& values);

    const std::string& fileName() const { return m_fileName; }
    const std::string& sectionName() const { return m_sectionName; }

protected:
    // A read with a default text for the accessors of text and unsigned items: the stored text when
    // present, else the default stored with SetItemContent.
    std::string GetItemContentOrDefault(const std::string& key, const std::string& defaultText);

private:
    std::string GetVersion();
    // The keyed entry and its keyed sub item; the caller holds the lock. Empty nodes when missing.
    pugi::xml_node findEntry(const std::string& list, const std::string& item, const std::string& keyName,
                             const std::string& keyValue);
    pugi::xml_node findSubEntry(const std::string& list, const std::string& item, const std::string& keyName,
                                const std::string& keyValue, const std::string& subList,
                                const std::string& subItem, const std::string& subKeyName,
                                const std::string& subKeyValue);

    std::string m_fileName;
    std::string m_sectionName;
    XmlDocumentHandle m_document;
    std::string m_version;
    std::atomic<bool> m_customized{false};
};

extern template bool SettingsBase::GetItemValue<bool>(const std::string&, bool);
extern template int SettingsBase::GetItemValue<int>(const std::string&, int);
extern template double SettingsBase::GetItemValue<double>(const std::string&, double);

} // namespace settings
