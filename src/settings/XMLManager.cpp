/*
 * Keeps one parsed document per file name and finds items in it by element path. Load reads the
 * file on first use or on force and adds a missing section; GetValue and SetValue then work in
 * memory, and Save writes the whole document through Serialize and WriteFileAtomically unless
 * WrittenAlready finds nothing new. A damaged file is moved aside and, if SetShippedCopy named a
 * replacement before that load, the shipped settings take its place. Methods call one another with
 * m_lock held, so it has to be recursive, and returned nodes are valid only while the document is
 * not reloaded.
 */
#include "settings/XMLManager.h"

#include "Control/DebugLog.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace settings {

const char* const XMLManager::root_tag = "settings";

namespace {

// The default options drop comments, so parse_comments is added to let a user's comments survive a
// load and save.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments;
constexpr unsigned kWriteOptions = pugi::format_indent | pugi::format_no_empty_element_tags;

// The path serves both as an XPath and as input to ElementByPath, which passes over the empty step
// before the leading slash.
std::string SectionPath(const std::string& section) {
    return std::string("/") + XMLManager::root_tag + "/" + section;
}

std::string ItemPath(const std::string& section, const std::string& item) {
    return SectionPath(section) + "/" + item;
}

// Only names that make well-formed markup may become elements; anything else would give a file
// that no longer loads.
bool IsElementName(const std::string& name) {
    if (name.empty())
        return false;
    // The unsigned char matters: isalpha is undefined for the negative values that a plain char
    // may hold.
    const auto nameStart = [](unsigned char c) { return std::isalpha(c) || c == '_'; };
    // Digits, '-' and '.' may follow but not lead: "b-2" passes and "2b" does not.
    if (!nameStart(static_cast<unsigned char>(name[0])))
        return false;
    for (unsigned char c : name) {
        if (!nameStart(c) && !std::isdigit(c) && c != '-' && c != '.')
            return false;
    }
    return true;
}

// Stops at the first unusable name. Callers run it before they change the document, so a refused
// name leaves nothing half built.
bool CheckElementNames(std::initializer_list<const std::string*> names) {
    for (const std::string* name : names) {
        if (!IsElementName(*name)) {
            DebugLog("settings: %s is not usable as an element name, nothing stored", *name);
            return false;
        }
    }
    return true;
}

bool FileExists(const std::string& fileName) {
    struct stat st {};
    return ::stat(fileName.c_str(), &st) == 0;
}

// Length of the UTF-8 sequence at s[i] and its code point; 0 when the bytes there are not a
// well-formed sequence.
size_t DecodeUtf8(const std::string& s, size_t i, unsigned& codePoint) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned lead = byte(i);
    size_t length = 0;
    unsigned minimum = 0;
    // C0 and C1 are left out because they could only start overlong forms, and leads above F4
    // would pass U+10FFFF. An ASCII byte also ends in the 0 answer, so callers handle bytes below
    // 0x80 themselves.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end of the text
    // is not read past it.
    if (i + length > s.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 2 * 64 + 2 = 130,
        // then 130 * 64 + 44 = 8364, which is U+20AC.
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    // The minimum refuses overlong forms: E0 80 80 decodes to 0, below 0x800. The last test
    // refuses surrogates, such as ED A0 80, which decodes to 0xD800.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

// Markup cannot hold character references: its text is copied, with any byte that is not part of a
// well-formed UTF-8 sequence replaced by U+FFFD so the file stays readable by strict parsers.
void AppendValidUtf8(std::string& out, const std::string& xml, size_t begin, size_t end) {
    size_t i = begin;
    while (i < end) {
        unsigned codePoint = 0;
        size_t length = static_cast<unsigned char>(xml[i]) < 0x80 ? 1 : DecodeUtf8(xml, i, codePoint);
        if (length == 0 || i + length > end) {
            out += "\xEF\xBF\xBD";
            // Moves on by a single byte, so a valid sequence right after a bad byte is still
            // recognized.
            ++i;
            continue;
        }
        out.append(xml, i, length);
        i += length;
    }
}

// Character data outside markup gets every non-ASCII character as "&#N;"; tags, comments, CDATA
// sections and processing instructions are copied as UTF-8.
std::string EscapeNonAscii(const std::string& xml) {
    std::string out;
    out.reserve(xml.size());
    size_t i = 0;
    while (i < xml.size()) {
        if (xml[i] == '<') {
            // Comments, CDATA sections and processing instructions may contain '>' themselves.
            // Ending them there would treat their rest as character data and put references where
            // a parser does not resolve them.
            const char* terminator = ">";
            if (xml.compare(i, 4, "<!--") == 0)
                terminator = "-->";
            else if (xml.compare(i, 9, "<![CDATA[") == 0)
                terminator = "]]>";
            else if (xml.compare(i, 2, "<?") == 0)
                terminator = "?>";
            size_t end = xml.find(terminator, i + 1);
            // Markup without its terminator runs to the end of the text, so the loop still
            // finishes.
            end = end == std::string::npos ? xml.size() : end + std::strlen(terminator);
            AppendValidUtf8(out, xml, i, end);
            i = end;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(xml[i]);
        if (c < 0x80) {
            out.push_back(xml[i]);
            ++i;
            continue;
        }
        unsigned codePoint = 0;
        size_t length = DecodeUtf8(xml, i, codePoint);
        if (length == 0) {
            // Not UTF-8: the replacement character keeps the file well-formed.
            codePoint = 0xFFFD;
            length = 1;
        }
        // The bytes C3 A9 decode to 3 * 64 + 41 = 233 and are written as that decimal number. The
        // parser turns the reference back into the same character on the next load.
        out += "&#" + std::to_string(codePoint) + ";";
        i += length;
    }
    return out;
}

// Continues after short writes and retries when a signal interrupts. A write of 0 bytes counts as
// failure, so the loop cannot spin without progress. Empty data succeeds at once.
bool WriteAll(int fd, const std::string& data) {
    size_t written = 0;
    while (written < data.size()) {
        ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// Writes the text to a temporary file beside the target and renames it over the target, so the
// target is either the old or the new file, never a partial one.
bool WriteFileAtomically(const std::string& fileName, const std::string& data) {
    // The name extends the target's own path, so both lie in one directory and the rename does not
    // cross file systems. mkstemp replaces the six X in place, after which temp holds the real
    // name.
    std::string temp = fileName + ".tmp-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        DebugLog("settings: cannot create a temporary file for %s: %s", fileName, std::strerror(errno));
        return false;
    }
    // The data is flushed before the rename; otherwise a crash could leave the new name on a file
    // whose content never reached the disk. The mode lets only the owner read and write.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, data) && ::fsync(fd) == 0;
    // Saved here because close may change errno before the message is built.
    const int writeErrno = errno;
    // A late write error may show up only at close, so a failure here also keeps the old target.
    if (::close(fd) != 0)
        ok = false;
    if (!ok) {
        DebugLog("settings: cannot write %s: %s", temp, std::strerror(writeErrno));
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), fileName.c_str()) != 0) {
        DebugLog("settings: cannot replace %s: %s", fileName, std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// What the last save of each file wrote, with the file's size and change time right after: a
// save of the same bytes onto a file nobody has touched since writes nothing. Shared by every
// manager, which is sound: a skipped save leaves on disk exactly the bytes it would have written.
struct Written {
    std::string bytes;
    off_t size = -1;
    // The change time is used rather than the modification time, which programs can set back to an
    // earlier value.
    timespec changed{};
};
// Separate from the managers' own locks, because the record below is common to all managers.
std::mutex g_writtenLock;
std::map<std::string, Written> g_written;

bool WrittenAlready(const std::string& fileName, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(g_writtenLock);
    const auto last = g_written.find(fileName);
    // The bytes are compared first; the file is looked at only when they match. Equal bytes alone
    // are not enough, since something else may have changed or removed the file since.
    if (last == g_written.end() || last->second.bytes != bytes)
        return false;
    struct stat status {};
    return ::stat(fileName.c_str(), &status) == 0 && status.st_size == last->second.size &&
           status.st_ctim.tv_sec == last->second.changed.tv_sec &&
           status.st_ctim.tv_nsec == last->second.changed.tv_nsec;
}

void NoteWritten(const std::string& fileName, std::string bytes) {
    std::lock_guard<std::mutex> lock(g_writtenLock);
    struct stat status {};
    if (::stat(fileName.c_str(), &status) != 0) {
        // Without a size and time to compare, an old record could cause a needed write to be
        // skipped, so it is dropped and the next save writes.
        g_written.erase(fileName);
        return;
    }
    g_written[fileName] = Written{std::move(bytes), status.st_size, status.st_ctim};
}

// Deeper than any settings file is (root, section, list, entry, sub list, sub entry, value):
// deeper nesting is damage, and refusing it keeps a save's indentation, and so its size, linear.
constexpr int kMaxElementDepth = 16;

// Walks the tree with a loop instead of recursion, so deep nesting cannot exhaust the stack. The
// top element counts as level 1, and nodes that are not elements do not count.
int ElementDepth(const pugi::xml_node& root) {
    int deepest = 0;
    int depth = 0;
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.type() == pugi::node_element)
            deepest = std::max(deepest, depth + 1);
        // Descends no further than level 17: from depth 15, 16 < 17 allows one more step, and from
        // depth 16 it stops. An answer of 17 is enough for the caller to refuse the file.
        if (node.first_child() && depth + 1 < kMaxElementDepth + 1) {
            node = node.first_child();
            ++depth;
            continue;
        }
        // Climbs to the nearest ancestor with a following sibling. At depth 0 the climb stops, and
        // a missing sibling there ends the walk.
        while (node && !node.next_sibling() && depth > 0) {
            node = node.parent();
            --depth;
        }
        node = node ? node.next_sibling() : node;
    }
    return deepest;
}

// Parses the file into `doc`; empty when it holds a usable settings document, else what is wrong
// with it, as the rest of a log line after "cannot".
std::string ParseProblem(const std::string& fileName, pugi::xml_document& doc) {
    const pugi::xml_parse_result result = doc.load_file(fileName.c_str(), kParseOptions, pugi::encoding_auto);
    if (result.status == pugi::status_file_not_found || result.status == pugi::status_io_error) {
        // The parser's result carries no system error, so the file is opened once more to learn
        // the reason. If that open succeeds, the general I/O error is reported instead.
        const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        const int error = fd < 0 ? errno : EIO;
        if (fd >= 0)
            ::close(fd);
        return "read " + fileName + ": " + std::strerror(error);
    }
    if (!result)
        return "parse " + fileName + ": " + result.description() + " at offset " + std::to_string(result.offset);
    // The parser accepts several top elements, so they are counted here. A count of 1 together
    // with a found root tag means the root is the sole element; comments beside it are allowed.
    int elements = 0;
    for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling())
        elements += child.type() == pugi::node_element ? 1 : 0;
    if (elements != 1 || !doc.child(XMLManager::root_tag))
        return "use " + fileName + ": its top element is not the one \"" + XMLManager::root_tag + "\"";
    if (ElementDepth(doc) > kMaxElementDepth)
        return "use " + fileName + ": its elements are nested deeper than " + std::to_string(kMaxElementDepth) +
               " levels";
    return {};
}

} // namespace

// A name asked for the first time gets a null handle, which Load fills.
XmlDocumentHandle& XMLManager::Entry(const std::string& fileName) {
    return m_documents[fileName];
}

void XMLManager::ReadFile(const std::string& fileName, pugi::xml_document& doc) {
    // Cleared in place and not replaced by a new document, so handles held by section objects keep
    // pointing at the live content.
    doc.reset();
    // A missing file is not an error: the document stays empty, and Load adds the root and the
    // section.
    if (!FileExists(fileName))
        return;
    const std::string problem = ParseProblem(fileName, doc);
    if (problem.empty())
        return;
    // Whatever the parser built before the error is dropped: the defaults are a known state, and
    // the damaged file is kept beside the new one for the user.
    doc.reset();
    // The name is fixed, so a newly damaged file replaces one kept earlier.
    const std::string broken = fileName + ".broken";
    DebugLog("settings: cannot %s", problem);
    // If the move fails, the shipped copy is not tried, because writing it would overwrite the
    // damaged file that is still in place.
    if (::rename(fileName.c_str(), broken.c_str()) != 0) {
        DebugLog("settings: cannot move %s aside: %s; using default settings", fileName,
                 std::strerror(errno));
        return;
    }
    if (ReplaceWithShippedCopy(fileName, doc))
        DebugLog("settings: damaged file kept as %s, using the shipped default settings", broken);
    else
        DebugLog("settings: damaged file kept as %s, using default settings", broken);
}

bool XMLManager::ReplaceWithShippedCopy(const std::string& fileName, pugi::xml_document& doc) {
    const auto shipped = m_shippedCopies.find(fileName);
    if (shipped == m_shippedCopies.end())
        return false;
    const std::string problem = ParseProblem(shipped->second, doc);
    if (!problem.empty()) {
        DebugLog("settings: cannot %s, the shipped copy", problem);
        // Parsing went straight into the caller's document, so whatever was built before the
        // problem has to be dropped.
        doc.reset();
        return false;
    }
    // Written now, so that the next start reads the shipped settings even if this run saves nothing.
    std::string bytes = Serialize(doc);
    // A failed write does not undo the replacement: the document already holds the shipped
    // settings, and the file name is still listed for TakeReplacedFiles. After a successful write
    // the record lets an unchanged save be skipped.
    if (WriteFileAtomically(fileName, bytes))
        NoteWritten(fileName, std::move(bytes));
    m_replacedFiles.push_back(fileName);
    return true;
}

void XMLManager::SetShippedCopy(const std::string& fileName, const std::string& shippedFile) {
    std::lock_guard<Mutex> lock(m_lock);
    m_shippedCopies[fileName] = shippedFile;
}

std::vector<std::string> XMLManager::TakeReplacedFiles() {
    std::lock_guard<Mutex> lock(m_lock);
    // Hands the list over and leaves an empty one, so a replacement is reported to one caller
    // only.
    return std::exchange(m_replacedFiles, {});
}

XmlDocumentHandle XMLManager::Load(const std::string& fileName, const std::string& section, bool force) {
    std::lock_guard<Mutex> lock(m_lock);
    XmlDocumentHandle& handle = Entry(fileName);
    if (!handle)
        handle = std::make_shared<pugi::xml_document>();
    // A document without content counts as not loaded. For a file that does not exist the disk is
    // therefore asked again until a section has been added.
    if (!handle->first_child() || force)
        ReadFile(fileName, *handle);
    // An unusable section name adds nothing, yet the handle is still returned; later reads and
    // writes under that name then find no section.
    if (!ElementByPath(*handle, std::string(root_tag) + "/" + section) && CheckElementNames({&section})) {
        CreateXML(*handle);
        handle->child(root_tag).append_child(section.c_str());
    }
    return handle;
}

void XMLManager::CreateXML(pugi::xml_document& doc) {
    if (!doc.child(root_tag))
        doc.append_child(root_tag);
}

// Follows the first child of the given name at each step and gives an empty node as soon as one is
// missing.
pugi::xml_node XMLManager::ElementByPath(const pugi::xml_document& doc, const std::string& path) {
    pugi::xml_node node = doc;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        // Empty steps are skipped: "/settings/general" is cut into "", "settings" and "general",
        // and the search starts with "settings".
        if (end > start) {
            node = node.child(path.substr(start, end - start).c_str());
            if (!node)
                return {};
        }
        start = end + 1;
    }
    // A path without a real step would leave the document itself here, which is not an element and
    // must not be returned as one.
    return node.type() == pugi::node_element ? node : pugi::xml_node();
}

bool XMLManager::Save(const std::string& fileName) {
    std::lock_guard<Mutex> lock(m_lock);
    auto it = m_documents.find(fileName);
    // A file that was never loaded has nothing to write, and an empty file must not be made in its
    // name.
    if (it == m_documents.end() || !it->second)
        return false;
    std::string bytes = Serialize(*it->second);
    // Every section of a file saves the whole file, and most saves change few files.
    if (WrittenAlready(fileName, bytes))
        return true;
    if (!WriteFileAtomically(fileName, bytes))
        return false;
    // Noted only after a successful write, so a failed save is tried again even when the content
    // has not changed.
    NoteWritten(fileName, std::move(bytes));
    return true;
}

std::string XMLManager::Serialize(const pugi::xml_document& doc) {
    std::ostringstream stream;
    // UTF-8 is asked for explicitly because EscapeNonAscii decodes the text as UTF-8.
    doc.save(stream, "\t", kWriteOptions, pugi::encoding_utf8);
    return EscapeNonAscii(stream.str());
}

XmlDocumentHandle XMLManager::Copy(const std::string& destFile, const std::string& destSection,
                                   const std::string& srcFile, const std::string& srcSection) {
    std::lock_guard<Mutex> lock(m_lock);
    // Without force, both sides keep their unsaved changes, and the copy includes those of the
    // source. When the two files are the same, dest and src are the same document.
    XmlDocumentHandle dest = Load(destFile, destSection, false);
    XmlDocumentHandle src = Load(srcFile, srcSection, false);
    pugi::xml_node top = dest->child(root_tag);
    // Kept as a node rather than looked up again later: once the copy is appended, two sections
    // may share a name, and the old one must be the one removed.
    pugi::xml_node old = top.child(destSection.c_str());
    pugi::xml_node source = ElementByPath(*src, SectionPath(srcSection));
    // The copy is made before the old section goes, so copying a section onto itself is safe.
    if (!CheckElementNames({&srcSection}))
        return dest;
    pugi::xml_node copy = top.append_child(srcSection.c_str());
    CopyNodes(copy, source);
    if (old)
        top.remove_child(old);
    Save(destFile);
    return dest;
}

// Copies the children with everything below them and appends them after any that dest already has.
// Attributes of src itself are not carried over.
void XMLManager::CopyNodes(pugi::xml_node dest, pugi::xml_node src) {
    if (!dest || !src)
        return;
    for (pugi::xml_node child = src.first_child(); child; child = child.next_sibling())
        dest.append_copy(child);
}

bool XMLManager::FindNodeValue(const XmlDocumentHandle& doc, const std::string& section,
                               const std::string& item, pugi::xml_node& node) {
    std::lock_guard<Mutex> lock(m_lock);
    if (!doc)
        return false;
    pugi::xml_node element = ElementByPath(*doc, ItemPath(section, item));
    // An element without content counts as missing, so an item loaded empty makes a typed read
    // store and return its default.
    if (!element || !element.first_child())
        return false;
    node = element.first_child();
    return true;
}

bool XMLManager::FindOrCreateNodeValue(const XmlDocumentHandle& doc, const std::string& section,
                                       const std::string& item, pugi::xml_node& node) {
    std::lock_guard<Mutex> lock(m_lock);
    if (!doc)
        return false;
    // The section is not created here, since Load does that; only the item inside it is.
    pugi::xml_node sectionElement = ElementByPath(*doc, SectionPath(section));
    if (!sectionElement)
        return false;
    return FindOrCreateNodeValue(sectionElement, item, node);
}

// Works on a bare element and takes no lock, so a caller with a node from a shared document has to
// hold the lock already.
bool XMLManager::FindNodeValue(pugi::xml_node element, const std::string& child, pugi::xml_node& node) {
    pugi::xml_node found = element.child(child.c_str());
    if (!found || !found.first_child())
        return false;
    node = found.first_child();
    return true;
}

bool XMLManager::FindOrCreateNodeValue(pugi::xml_node element, const std::string& child,
                                       pugi::xml_node& node) {
    if (!element)
        return false;
    pugi::xml_node found = element.child(child.c_str());
    if (!found) {
        // The name is checked only when an element has to be made; one that was found already has
        // a usable name.
        if (!CheckElementNames({&child}))
            return false;
        found = element.append_child(child.c_str());
    }
    pugi::xml_node text = found.first_child();
    // An element has no value of its own in pugixml, so a text child is added for the caller to
    // read or set.
    if (!text)
        text = found.append_child(pugi::node_pcdata);
    node = text;
    return bool(node);
}

bool XMLManager::GetValue(std::string& value, const XmlDocumentHandle& doc, const std::string& section,
                          const std::string& item) {
    std::lock_guard<Mutex> lock(m_lock);
    pugi::xml_node node;
    // On failure the caller's value is left unchanged.
    if (!FindNodeValue(doc, section, item, node))
        return false;
    value = node.value();
    return true;
}

std::string XMLManager::GetValue(const XmlDocumentHandle& doc, const std::string& section,
                                 const std::string& item) {
    std::lock_guard<Mutex> lock(m_lock);
    pugi::xml_node node;
    // A read through this overload can change the document: a missing item is added as empty and
    // goes to the file with the next save.
    if (!FindOrCreateNodeValue(doc, section, item, node))
        return {};
    return node.value();
}

void XMLManager::SetValue(const XmlDocumentHandle& doc, const std::string& section, const std::string& item,
                          const std::string& value) {
    std::lock_guard<Mutex> lock(m_lock);
    pugi::xml_node node;
    if (FindOrCreateNodeValue(doc, section, item, node))
        node.set_value(value.c_str());
}

// A name that does not form a valid XPath makes pugixml throw; that is logged and answered with an
// empty set, so callers simply loop over nothing.
pugi::xpath_node_set XMLManager::SelectNodes(pugi::xml_node from, const std::string& path) {
    try {
        pugi::xpath_query query(path.c_str());
        return query.evaluate_node_set(from);
    } catch (const pugi::xpath_exception& e) {
        DebugLog("settings: unusable element path %s: %s", path, e.what());
        return {};
    }
}

pugi::xml_node XMLManager::FindKeyedNode(pugi::xml_node from, const std::string& path,
                                         const std::string& keyName, const std::string& keyValue) {
    if (!from)
        return {};
    try {
        pugi::xpath_variable_set variables;
        // The key value is handed over as an XPath variable, so quotes or brackets in it stay
        // plain text and cannot break the query. The key name is part of the path itself and must
        // be a valid name.
        variables.set("key", keyValue.c_str());
        pugi::xpath_query query((path + "[" + keyName + "=$key]").c_str(), &variables);
        // When several entries hold the same key, the first in document order is taken.
        return query.evaluate_node_set(from).first().node();
    } catch (const pugi::xpath_exception& e) {
        DebugLog("settings: unusable list path %s: %s", path, e.what());
        return {};
    }
}

std::vector<std::string> XMLManager::GetTagValuesList(const XmlDocumentHandle& doc,
                                                      const std::string& section, const std::string& list,
                                                      const std::string& item) {
    std::lock_guard<Mutex> lock(m_lock);
    std::vector<std::string> values;
    if (!doc)
        return values;
    for (const pugi::xpath_node& match : SelectNodes(*doc, ItemPath(section, list) + "/" + item)) {
        // An item without text adds an empty string, so the list keeps its length and order.
        if (match.node())
            values.emplace_back(match.node().text().get());
    }
    return values;
}

void XMLManager::SetTagValuesList(const XmlDocumentHandle& doc, const std::string& section,
                                  const std::string& list, const std::string& item,
                                  const std::vector<std::string>& values) {
    std::lock_guard<Mutex> lock(m_lock);
    if (!doc)
        return;
    pugi::xml_node sectionElement = ElementByPath(*doc, SectionPath(section));
    // Tested before the old list is removed, so an unusable name leaves the stored list whole.
    if (!sectionElement || !CheckElementNames({&list, &item}))
        return;
    sectionElement.remove_child(list.c_str());
    // The new list goes to the end of the section. With no values it stays as an empty element.
    pugi::xml_node listElement = sectionElement.append_child(list.c_str());
    for (const std::string& value : values)
        listElement.append_child(item.c_str()).append_child(pugi::node_pcdata).set_value(value.c_str());
}

pugi::xml_node XMLManager::FindValueFromList(const XmlDocumentHandle& doc, const std::string& section,
                                             const std::string& list, const std::string& item,
                                             const std::string& keyName, const std::string& keyValue) {
    // This lock ends with the call while the returned node still points into the document. A
    // caller that uses the node holds the lock around both, as SetValueInList does.
    std::lock_guard<Mutex> lock(m_lock);
    if (!doc)
        return {};
    return FindKeyedNode(*doc, ItemPath(section, list) + "/" + item, keyName, keyValue);
}

void XMLManager::SetValueInList(const XmlDocumentHandle& doc, const std::string& section,
                                const std::string& list, const std::string& item, const std::string& keyName,
                                const std::string& keyValue, const std::string& valueName,
                                const std::string& value) {
    std::lock_guard<Mutex> lock(m_lock);
    // With key "id" = "7", the first call for value "rate" = "30" builds the list, the entry, its
    // id and its rate. A second call with "60" finds that entry and changes only the rate.
    pugi::xml_node entry = FindValueFromList(doc, section, list, item, keyName, keyValue);
    if (!entry) {
        // The four names are checked together before anything is added, so a bad value name cannot
        // leave an entry with just its key.
        if (!doc || !CheckElementNames({&list, &item, &keyName, &valueName}))
            return;
        pugi::xml_node listElement = ElementByPath(*doc, ItemPath(section, list));
        if (!listElement) {
            pugi::xml_node sectionElement = ElementByPath(*doc, SectionPath(section));
            if (!sectionElement)
                return;
            listElement = sectionElement.append_child(list.c_str());
        }
        entry = listElement.append_child(item.c_str());
        // The key is stored along with the entry; without it the next call would not find the
        // entry and would add another.
        entry.append_child(keyName.c_str()).append_child(pugi::node_pcdata).set_value(keyValue.c_str());
    }
    pugi::xml_node text;
    // Also adds the value element when an existing entry lacks it.
    if (FindOrCreateNodeValue(entry, valueName, text))
        text.set_value(value.c_str());
}

} // namespace settings
