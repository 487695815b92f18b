/*
 * Turns item reads and writes of one section into calls on the shared XMLManager, passing it the
 * document handle and the names it was given. Init sets the names, then Load or ReLoad fetches the
 * handle; before that the handle is null, so reads find nothing and writes store nothing. Typed
 * reads go through GetItemContent and the Convert helpers, and a missing item is written back
 * through SetItemContent, which also keeps the customized flag. Methods that hold the manager's
 * lock call others that take it again, so that lock has to be recursive.
 */
#include "settings/SettingsBase.h"

#include "Control/DebugLog.h"

#include <mutex>

namespace settings {

XMLManager SettingsBase::m_xmlmanager;

void SettingsBase::Init(const std::string& fileName, const std::string& sectionName) {
    m_fileName = fileName;
    m_sectionName = sectionName;
}

void SettingsBase::Load() {
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    // Passing false keeps a document that already has content, so changes that other sections of
    // the file made but did not save survive.
    m_document = m_xmlmanager.Load(m_fileName, m_sectionName, false);
    // Has to follow the assignment above, because GetVersion looks in m_document.
    m_version = GetVersion();
    m_customized = false;
}

void SettingsBase::ReLoad() {
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    // Passing true parses the file again into the same document object. Objects of the file's
    // other sections see the new content through the handle they hold, unsaved changes are lost,
    // and nodes taken from the document earlier are dead.
    m_document = m_xmlmanager.Load(m_fileName, m_sectionName, true);
    m_version = GetVersion();
    m_customized = false;
}

void SettingsBase::Save() {
    m_xmlmanager.Save(m_fileName);
    m_customized = false;
}

std::string SettingsBase::GetVersion() {
    return m_xmlmanager.GetValue(m_document, "", "version");
}

// Answers the text cached by the last Load or ReLoad; the lock keeps a load on another thread from
// replacing the string during the copy.
std::string SettingsBase::GetXmlVersion() {
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    return m_version;
}

bool SettingsBase::IsCustomized() {
    return m_customized;
}

void SettingsBase::SetCustomized() {
    m_customized = true;
}

std::string SettingsBase::GetItemContent(const std::string& key) {
    return m_xmlmanager.GetValue(m_document, m_sectionName, key);
}

bool SettingsBase::GetItemContent(std::string& text, const std::string& key) {
    return m_xmlmanager.GetValue(text, m_document, m_sectionName, key);
}

void SettingsBase::SetItemContent(const std::string& key, const std::string& text) {
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    // Reading first creates a missing item as empty text. Setting a missing item to "5" therefore
    // compares "" with "5" and marks the section; setting "5" again leaves the flag as it was. The
    // lock spans both steps, so another thread's write cannot fall between them.
    const std::string previous = GetItemContent(key);
    m_xmlmanager.SetValue(m_document, m_sectionName, key, text);
    if (previous != text)
        m_customized = true;
}

// Leaves the customized flag alone, but the text is still part of the document that the next save
// writes.
void SettingsBase::SetItemContentNoCustomize(const std::string& key, const std::string& text) {
    m_xmlmanager.SetValue(m_document, m_sectionName, key, text);
}

std::string SettingsBase::GetItemContentOrDefault(const std::string& key, const std::string& defaultText) {
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    std::string text;
    if (GetItemContent(text, key))
        return text;
    // Storing the default puts it in the document for the next save. A default that is not empty
    // also marks the section customized, since the item read as empty before.
    SetItemContent(key, defaultText);
    return defaultText;
}

namespace {

// Has no general body, so a further type needs its own specialization here, along with a Text and
// a Reads.
template <typename T> T Convert(const XmlValue& value);

template <> bool Convert<bool>(const XmlValue& value) {
    return value.ToBool(false);
}

template <> int Convert<int>(const XmlValue& value) {
    return static_cast<int>(value.ToInt(0));
}

template <> double Convert<double>(const XmlValue& value) {
    return static_cast<double>(value.ToFloat(0.0L));
}

XmlValue Text(bool value) {
    return XmlValue(value);
}

XmlValue Text(int value) {
    return XmlValue(value);
}

XmlValue Text(double value) {
    XmlValue text;
    text.FromFloat(value);
    return text;
}

// Whether the text reads as a T at all. A bool's reader keeps its own rule (anything else is false).
template <typename T> bool Reads(const XmlValue& value);

// GetItemValue therefore logs nothing for a bool, whatever the text is.
template <> bool Reads<bool>(const XmlValue&) {
    return true;
}

template <> bool Reads<int>(const XmlValue& value) {
    return value.ReadsAsInt();
}

template <> bool Reads<double>(const XmlValue& value) {
    return value.ReadsAsFloat();
}

} // namespace

// With a default of 25, a missing item is stored and returned as 25, while a present "abc" is
// logged and returns 0, not 25. A present but empty text gives the fixed fallback without the log
// line. The lock spans lookup and store, so two threads cannot both find the item missing.
template <typename T> T SettingsBase::GetItemValue(const std::string& key, T defaultValue) {
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    std::string text;
    if (GetItemContent(text, key)) {
        const XmlValue value(text);
        // A present text reads with the fixed fallback, never the caller's default; nonsense is said.
        if (!text.empty() && !Reads<T>(value))
            DebugLog("settings: %s holds \"%s\", which is not a number; it reads as 0", key, text.substr(0, 40));
        return Convert<T>(value);
    }
    SetItemContent(key, Text(defaultValue).text());
    return defaultValue;
}

// The template's body is visible only in this source, so other sources link to these
// instantiations. A further type needs a line here and an extern declaration in the header.
template bool SettingsBase::GetItemValue<bool>(const std::string&, bool);
template int SettingsBase::GetItemValue<int>(const std::string&, int);
template double SettingsBase::GetItemValue<double>(const std::string&, double);

std::vector<std::string> SettingsBase::GetValuesList(const std::string& list, const std::string& item) {
    return m_xmlmanager.GetTagValuesList(m_document, m_sectionName, list, item);
}

// Replaces the whole list in the document. The customized flag is not touched, so a caller that
// wants the section marked calls SetCustomized.
void SettingsBase::SetValuesList(const std::string& list, const std::string& item,
                                 const std::vector<std::string>& values) {
    m_xmlmanager.SetTagValuesList(m_document, m_sectionName, list, item, values);
}

std::string SettingsBase::GetValue(const std::string& list, const std::string& item,
                                   const std::string& keyName, const std::string& keyValue,
                                   const std::string& valueName) {
    // Held until the text is copied into the result, because the entry points into the document
    // and a reload would free it. A missing entry is an empty node, whose child and text read as
    // an empty string.
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    pugi::xml_node entry =
        m_xmlmanager.FindValueFromList(m_document, m_sectionName, list, item, keyName, keyValue);
    return entry.child(valueName.c_str()).text().get();
}

pugi::xml_node SettingsBase::findEntry(const std::string& list, const std::string& item,
                                       const std::string& keyName, const std::string& keyValue) {
    return m_xmlmanager.FindValueFromList(m_document, m_sectionName, list, item, keyName, keyValue);
}

pugi::xml_node SettingsBase::findSubEntry(const std::string& list, const std::string& item,
                                          const std::string& keyName, const std::string& keyValue,
                                          const std::string& subList, const std::string& subItem,
                                          const std::string& subKeyName, const std::string& subKeyValue) {
    const pugi::xml_node outer = findEntry(list, item, keyName, keyValue);
    if (!outer)
        return pugi::xml_node();
    // The leading "./" keeps the search inside the entry just found, so a sub item with the same
    // key under another entry is not matched.
    return XMLManager::FindKeyedNode(outer, "./" + subList + "/" + subItem, subKeyName, subKeyValue);
}

bool SettingsBase::GetValueNode(const std::string& list, const std::string& item, const std::string& keyName,
                                const std::string& keyValue, const XmlNodeVisitor& visit) {
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    const pugi::xml_node entry = findEntry(list, item, keyName, keyValue);
    if (!entry)
        return false;
    // The visitor may read settings on this thread, as the lock is recursive, but reloading this
    // file from inside it would free the node it was given.
    visit(entry);
    return true;
}

std::string SettingsBase::GetValue2(const std::string& list, const std::string& item,
                                    const std::string& keyName, const std::string& keyValue,
                                    const std::string& subList, const std::string& subItem,
                                    const std::string& subKeyName, const std::string& subKeyValue,
                                    const std::string& valueName) {
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    const pugi::xml_node inner =
        findSubEntry(list, item, keyName, keyValue, subList, subItem, subKeyName, subKeyValue);
    return inner.child(valueName.c_str()).text().get();
}

int SettingsBase::GetValue2(const std::string& list, const std::string& item, const std::string& keyName,
                            const std::string& keyValue, const std::string& subList,
                            const std::string& subItem, const XmlNodeVisitor& visit) {
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    const pugi::xml_node outer = findEntry(list, item, keyName, keyValue);
    if (!outer)
        return 0;
    int count = 0;
    // The matches are collected before the first call, so sub items the visitor adds are neither
    // visited nor counted. Removing one ahead of its turn would leave a dead node in the set.
    for (const pugi::xpath_node& match : XMLManager::SelectNodes(outer, "./" + subList + "/" + subItem)) {
        visit(match.node());
        ++count;
    }
    return count;
}

bool SettingsBase::GetValue2(const std::string& list, const std::string& item, const std::string& keyName,
                             const std::string& keyValue, const std::string& subList,
                             const std::string& subItem, const std::string& subKeyName,
                             const std::string& subKeyValue, const XmlNodeVisitor& visit) {
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    const pugi::xml_node inner =
        findSubEntry(list, item, keyName, keyValue, subList, subItem, subKeyName, subKeyValue);
    if (!inner)
        return false;
    visit(inner);
    return true;
}

// The list, the entry and the value are created as needed; as with SetValuesList, the customized
// flag stays as it is.
void SettingsBase::SetValue(const std::string& list, const std::string& item, const std::string& keyName,
                            const std::string& keyValue, const std::string& valueName,
                            const std::string& value) {
    m_xmlmanager.SetValueInList(m_document, m_sectionName, list, item, keyName, keyValue, valueName, value);
}

void SettingsBase::Copy(SettingsBase& other) {
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    // The manager's Copy also saves the file, so no separate Save follows. The flag is set after
    // that and stays on until the next save, load or reset.
    m_document = m_xmlmanager.Copy(m_fileName, m_sectionName, other.m_fileName, other.m_sectionName);
    m_customized = true;
}

} // namespace settings
