/*
 * Tests the manager that loads, edits, copies and saves settings documents. Each test works in its
 * own folder but on one shared manager, which holds one tree per path: a plain Load returns the
 * tree already in memory, and a forced one reads the disk again. Edits stay in memory until Save,
 * so most tests load, change, save and then inspect both the tree and the file's bytes. Damaged,
 * unreadable or foreign files are moved aside to a .broken name and replaced by an empty document.
 * Messages go to standard output, which the tests capture to check them.
 */
#include "settings/XMLManager.h"
#include "settings/SettingsBase.h"

#include "settings/SettingsFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using settings::XmlDocumentHandle;
using settings::XMLManager;
using testing::HasSubstr;

namespace {

// The same static object that the settings sections use. Its trees outlive a single test, so tests
// must not share paths; the private folders see to that.
XMLManager& manager() {
    return settings::SettingsBase::m_xmlmanager;
}

// A missing xmllint fails the test instead of skipping it. ASSERT_EQ leaves only this helper, so
// the calling test goes on. The quotes keep the path one shell word, which holds as long as the
// path has no apostrophe.
void ExpectXmllintAccepts(const std::string& file) {
    ASSERT_EQ(std::system("command -v xmllint >/dev/null 2>&1"), 0)
        << "xmllint is missing: install the Debian package libxml2-utils";
    EXPECT_EQ(std::system(("xmllint --noout '" + file + "'").c_str()), 0) << file;
}

} // namespace

TEST(XMLManagerTest, MissingFileGivesTopAndSectionAndIsWrittenOnlyBySave) {
    SettingsFolder folder;
    const std::string file = folder.file("global.xml");
    XmlDocumentHandle doc = manager().Load(file, "global", false);
    ASSERT_TRUE(doc);
    // Load builds the top element and the section in memory when there is no file, and does not
    // touch the disk.
    EXPECT_TRUE(XMLManager::ElementByPath(*doc, "/settings/global"));
    EXPECT_FALSE(folder.exists("global.xml"));

    // Reading an absent value returns empty text but also creates the element, which is why the
    // path below finds it and the saved file contains it.
    EXPECT_EQ(manager().GetValue(doc, "global", "absent"), "");
    EXPECT_TRUE(XMLManager::ElementByPath(*doc, "/settings//global///absent")) << "runs of / count as one";
    ASSERT_TRUE(manager().Save(file));
    EXPECT_EQ(folder.read("global.xml"),
              "<?xml version=\"1.0\"?>\n<settings>\n\t<global>\n\t\t<absent></absent>\n"
              "\t</global>\n</settings>\n");
    // Only a path that was loaded before can be saved; for any other, Save returns false and
    // creates nothing.
    EXPECT_FALSE(manager().Save(folder.file("never_loaded.xml")));
    EXPECT_FALSE(folder.exists("never_loaded.xml"));
}

TEST(XMLManagerTest, SavedFileIsWellFormedOwnerOnlyAndRoundTripsMarkupAndNonAscii) {
    SettingsFolder folder;
    const std::string file = folder.file("round.xml");
    // Holds markup characters, both kinds of quotes, and UTF-8 sequences of two, three and four
    // bytes. The literal is split after \x9f because the following "e" would otherwise be read as
    // another hex digit.
    const std::string tricky = "a<b & c>d \"q\" 'a' Gr\xc3\xbc\xc3\x9f"
                               "e \xe2\x9c\x93 \xf0\x9f\x8e\xa5";
    XmlDocumentHandle doc = manager().Load(file, "global", false);
    manager().SetValue(doc, "global", "text", tricky);
    manager().SetValue(doc, "global", "empty", "");
    // The byte 0xFF can never occur in valid UTF-8, so it must be replaced for the file to stay
    // well formed.
    manager().SetValue(doc, "global", "stray", "a\xff");
    ASSERT_TRUE(manager().Save(file));

    const std::string saved = folder.read("round.xml");
    EXPECT_EQ(saved.rfind("<?xml version=\"1.0\"?>\n<settings>\n\t<global>\n\t\t<text>", 0), 0u) << saved;
    EXPECT_THAT(saved, HasSubstr("a&lt;b &amp; c&gt;d"));
    // References carry the decimal code point: U+00FC is 252, U+00DF is 223, U+2713 is 10003. The
    // four-byte character U+1F3A5 becomes the single reference 127909, not a pair of surrogates,
    // which XML does not allow.
    EXPECT_THAT(saved, HasSubstr("Gr&#252;&#223;e &#10003; &#127909;"));
    EXPECT_THAT(saved, HasSubstr("\t\t<empty></empty>\n"));
    EXPECT_THAT(saved, HasSubstr("<stray>a&#65533;</stray>")) << "a byte that is not UTF-8";
    // The loop variable must be unsigned: where char is signed, bytes from 0x80 up would be
    // negative and pass the check.
    for (unsigned char c : saved)
        ASSERT_LT(c, 0x80) << "every character outside ASCII is a character reference";
    ExpectXmllintAccepts(file);

    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(QString::fromStdString(folder.path())).entryList(QDir::Files).size(), 1)
        << "no temporary file stays behind";

    // Forced, so the text comes from the saved file; a plain load would answer from the tree in
    // memory and prove nothing about the round trip.
    doc = manager().Load(file, "global", true);
    EXPECT_EQ(manager().GetValue(doc, "global", "text"), tricky);
}

TEST(XMLManagerTest, ReadsByteOrderMarkAndComments) {
    SettingsFolder folder;
    // Packs several oddities into one file: a byte-order mark, a comment with a valid two-byte
    // character and a stray 0xFF, and an element that contains only blanks.
    folder.write("bom.xml",
                 "\xef\xbb\xbf<?xml version=\"1.0\"?>\n<settings><!-- kept \xc3\xa9 \xff --><global>"
                 "<a>1</a><b>  </b></global></settings>");

    XmlDocumentHandle doc = manager().Load(folder.file("bom.xml"), "global", false);
    std::string value;
    EXPECT_TRUE(manager().GetValue(value, doc, "global", "a"));
    EXPECT_EQ(value, "1");
    EXPECT_FALSE(manager().GetValue(value, doc, "global", "b")) << "whitespace-only text is dropped";
    ASSERT_TRUE(manager().Save(folder.file("bom.xml")));
    // Character references are not recognized inside XML comments, so here non-ASCII text stays as
    // raw UTF-8: C3 A9 is unchanged, and the stray byte becomes EF BF BD, which is U+FFFD.
    EXPECT_THAT(folder.read("bom.xml"), HasSubstr("<!-- kept \xc3\xa9 \xef\xbf\xbd -->"))
        << "comments keep their text; a stray byte becomes U+FFFD";
    ExpectXmllintAccepts(folder.file("bom.xml"));
    EXPECT_EQ(folder.read("bom.xml").rfind("<?xml", 0), 0u) << "no byte-order mark is written";
}

namespace {

// Builds a document whose deepest element is at the given level. The loops start at 2 because
// settings and global are already two levels, so nested(16) adds 14 inner elements.
std::string nested(int depth) {
    std::string text = "<settings><global>";
    for (int i = 2; i < depth; ++i)
        text += "<a>";
    for (int i = 2; i < depth; ++i)
        text += "</a>";
    return text + "</global></settings>";
}

} // namespace

// Files that parse but are no settings file are damage like any other: kept aside, defaults used,
// and the next save writes one well-formed settings document.
TEST(XMLManagerTest, ParsedFilesThatAreNoSettingsFileAreKeptAsBroken) {
    struct Case {
        const char* name;
        std::string content;
        const char* logged; // empty: the file is used
    };
    // The two depths 16 and 17 pin the limit from both sides. The last case is so deep that a walk
    // recursing once per level could exhaust the stack before refusing it.
    const std::vector<Case> cases = {
        {"foreign top element", "<config><global><a>1</a></global></config>", "its top element is not"},
        {"two top elements", "<settings><global/></settings><settings/>", "its top element is not"},
        {"nesting as deep as a file can be", nested(16), ""},
        {"one level deeper", nested(17), "its elements are nested deeper than 16 levels"},
        {"200 000 levels", nested(200000), "its elements are nested deeper than 16 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFolder folder;
        folder.write("s.xml", c.content);
        testing::internal::CaptureStdout();
        // Only the load is captured, so the log holds what was said about this file and nothing
        // from the later save.
        XmlDocumentHandle doc = manager().Load(folder.file("s.xml"), "global", true);
        const std::string log = testing::internal::GetCapturedStdout();
        manager().SetValue(doc, "global", "b", "2");
        ASSERT_TRUE(manager().Save(folder.file("s.xml")));
        ExpectXmllintAccepts(folder.file("s.xml"));
        if (*c.logged == 0) {
            EXPECT_FALSE(folder.exists("s.xml.broken")) << log;
            // An accepted file may grow through indentation and the added item, but must stay
            // within about twice its size, even at full depth.
            EXPECT_LT(folder.read("s.xml").size(), 2 * c.content.size() + 200);
            continue;
        }
        EXPECT_THAT(log, HasSubstr("cannot use " + folder.file("s.xml") + ": " + c.logged));
        EXPECT_EQ(folder.read("s.xml.broken"), c.content);
        // After a refusal the handle is still usable and has exactly one top element, so the value
        // set above was saved into a fresh document. The size limit below shows that none of the
        // refused content came along.
        EXPECT_EQ(doc->first_child().name(), std::string("settings"));
        EXPECT_FALSE(doc->first_child().next_sibling());
        EXPECT_LT(folder.read("s.xml").size(), 200u);
    }
}

TEST(XMLManagerTest, AnUnreadableFileIsToldAsSuch) {
    // Root bypasses permission bits, so mode 0 would not make the file unreadable.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    SettingsFolder folder;
    folder.write("s.xml", "<settings><global><a>1</a></global></settings>");
    ::chmod(folder.file("s.xml").c_str(), 0);
    testing::internal::CaptureStdout();
    manager().Load(folder.file("s.xml"), "global", true);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("cannot read " + folder.file("s.xml") + ": Permission denied"));
    // Renaming needs rights on the folder, not on the file, so even a file with mode 0 can be
    // moved aside.
    EXPECT_TRUE(folder.exists("s.xml.broken"));
}

TEST(XMLManagerTest, DamagedFileIsKeptAsBrokenAndLoggedAndDefaultsAreUsed) {
    SettingsFolder folder;
    // The element b is never closed, so parsing fails only after a was already read. That makes
    // the check for leftovers of a below meaningful.
    const std::string damaged = "<settings><global><a>1</a><b>2</global>";
    folder.write("damaged.xml", damaged);

    testing::internal::CaptureStdout();
    XmlDocumentHandle doc = manager().Load(folder.file("damaged.xml"), "global", false);
    const std::string log = testing::internal::GetCapturedStdout();

    EXPECT_THAT(log, HasSubstr("cannot parse " + folder.file("damaged.xml")));
    EXPECT_THAT(log, HasSubstr("kept as " + folder.file("damaged.xml.broken")));
    // The original name is free until the next save writes a new document there.
    EXPECT_FALSE(folder.exists("damaged.xml"));
    EXPECT_EQ(folder.read("damaged.xml.broken"), damaged);
    std::string value;
    EXPECT_FALSE(manager().GetValue(value, doc, "global", "a")) << "nothing half-parsed is kept";
    manager().SetValue(doc, "global", "a", "fresh");
    ASSERT_TRUE(manager().Save(folder.file("damaged.xml")));
    EXPECT_EQ(folder.read("damaged.xml.broken"), damaged) << "a save never touches the kept copy";
}

TEST(XMLManagerTest, ForcedLoadDropsUnsavedChangesAndPlainLoadKeepsThem) {
    SettingsFolder folder;
    const std::string file = folder.file("level.xml");
    folder.write("level.xml", "<settings><general><w>320</w></general><h264><b>300</b></h264></settings>");
    XmlDocumentHandle general = manager().Load(file, "general", false);
    XmlDocumentHandle h264 = manager().Load(file, "h264", false);
    EXPECT_EQ(general, h264) << "both sections share one tree";

    manager().SetValue(general, "general", "w", "640");
    manager().SetValue(h264, "h264", "b", "900");
    // The path is already loaded, so this returns the tree in memory and both unsaved changes
    // survive.
    manager().Load(file, "general", false);
    EXPECT_EQ(manager().GetValue(h264, "h264", "b"), "900");
    // Forcing one section rereads the whole file, so the change in h264 is lost as well. Handles
    // taken before the reload show the reloaded values.
    manager().Load(file, "general", true);
    EXPECT_EQ(manager().GetValue(general, "general", "w"), "320");
    EXPECT_EQ(manager().GetValue(h264, "h264", "b"), "300");
}

TEST(XMLManagerTest, ValueListsAreReplacedAtTheEndOfTheSection) {
    SettingsFolder folder;
    XmlDocumentHandle doc = manager().Load(folder.file("lists.xml"), "global", false);
    manager().SetTagValuesList(doc, "global", "crash", "id", {"a", "b"});
    manager().SetValue(doc, "global", "after", "x");
    // The old entries a and b go, and the new ones are appended after the element "after", which
    // makes crash the last child. The empty string is kept as an entry of its own, so positions in
    // the list are preserved.
    manager().SetTagValuesList(doc, "global", "crash", "id", {"c", "", "d"});
    EXPECT_EQ(manager().GetTagValuesList(doc, "global", "crash", "id"),
              (std::vector<std::string>{"c", "", "d"}));
    pugi::xml_node section = XMLManager::ElementByPath(*doc, "/settings/global");
    EXPECT_STREQ(section.last_child().name(), "crash");

    // An empty list leaves a crash element without any id, so the list is still present in the
    // section but reads back as empty.
    manager().SetTagValuesList(doc, "global", "crash", "id", {});
    EXPECT_TRUE(section.child("crash"));
    EXPECT_TRUE(manager().GetTagValuesList(doc, "global", "crash", "id").empty());
}

TEST(XMLManagerTest, KeyedListKeysAreComparedAsTextNeverAsQuery) {
    SettingsFolder folder;
    XmlDocumentHandle doc = manager().Load(folder.file("keyed.xml"), "global", false);
    const std::string apostrophe = "Jo's camera";
    // Pasted into a query of the form id='...', this key would read id='x' or 'a'='a', which is
    // true for every entry. The lookup would then return the first one, with "one" instead of
    // "three".
    const std::string injected = "x' or 'a'='a";
    // Contains both kinds of quotes, which no XPath 1.0 string literal can hold, so only a plain
    // text comparison can find it.
    const std::string quoteMix = "say \"hi\" it's ]";

    manager().SetValueInList(doc, "global", "cam_settings", "cam", "id", "first", "config", "one");
    manager().SetValueInList(doc, "global", "cam_settings", "cam", "id", apostrophe, "config", "two");
    manager().SetValueInList(doc, "global", "cam_settings", "cam", "id", injected, "config", "three");
    manager().SetValueInList(doc, "global", "cam_settings", "cam", "id", quoteMix, "config", "four");

    const auto config = [&](const std::string& key) {
        return std::string(manager()
                               .FindValueFromList(doc, "global", "cam_settings", "cam", "id", key)
                               .child("config")
                               .text()
                               .get());
    };
    EXPECT_EQ(config("first"), "one");
    EXPECT_EQ(config(apostrophe), "two");
    EXPECT_EQ(config(injected), "three");
    EXPECT_EQ(config(quoteMix), "four");
    EXPECT_EQ(config("absent"), "");
    // Four different keys made four entries; none was mistaken for another.
    EXPECT_EQ(XMLManager::ElementByPath(*doc, "/settings/global/cam_settings").select_nodes("cam").size(),
              4u);

    // An existing key is updated in place: its id stays first, config is not added twice, and the
    // neighbouring entries keep their values.
    manager().SetValueInList(doc, "global", "cam_settings", "cam", "id", "first", "config", "changed");
    pugi::xml_node entry = manager().FindValueFromList(doc, "global", "cam_settings", "cam", "id", "first");
    EXPECT_STREQ(entry.first_child().name(), "id");
    EXPECT_STREQ(entry.first_child().next_sibling().name(), "config");
    EXPECT_EQ(config("first"), "changed");
    EXPECT_EQ(config(apostrophe), "two");
}

TEST(XMLManagerTest, CopyReproducesRepeatedEntriesAndMovesTheSectionToTheEnd) {
    SettingsFolder folder;
    // Two entries with the same name and a trailing comment: a copy that went by element name
    // would merge the entries or lose one of them.
    folder.write("src.xml", "<settings><general><e><n>1</n></e><e><n>2</n><m>x</m></e><!-- c --></general>"
                            "</settings>");
    folder.write("dst.xml", "<settings><general><old>1</old></general><h264><b>1</b></h264></settings>");
    XmlDocumentHandle dst =
        manager().Copy(folder.file("dst.xml"), "general", folder.file("src.xml"), "general");

    pugi::xml_node top = dst->child("settings");
    // The old section is removed and the copy appended, so general now comes after h264 and the
    // item "old" is gone.
    EXPECT_STREQ(top.last_child().name(), "general");
    EXPECT_FALSE(top.last_child().child("old"));
    EXPECT_EQ(top.last_child().select_nodes("e").size(), 2u);
    // The last child is the copied comment, so the sibling before it is the second e entry.
    EXPECT_STREQ(top.last_child().last_child().previous_sibling().child("m").text().get(), "x");
    EXPECT_EQ(manager().GetTagValuesList(dst, "general", "e", "n"), (std::vector<std::string>{"1", "2"}));
    EXPECT_THAT(folder.read("dst.xml"), HasSubstr("<m>x</m>")) << "the destination is saved at once";

    // With source and destination the same, the content must be taken before the old section is
    // removed, or nothing would be left to copy.
    manager().Copy(folder.file("dst.xml"), "general", folder.file("dst.xml"), "general");
    EXPECT_EQ(dst->child("settings").last_child().select_nodes("e").size(), 2u) << "copy onto itself is safe";
}

TEST(XMLManagerTest, FailedSaveIsLoggedAndLeavesTheFileAlone) {
    SettingsFolder folder;
    // The folder "gone" does not exist. Load accepts that as a missing file, and the trouble shows
    // only when Save needs a place for its temporary file.
    const std::string file = folder.file("gone/x.xml");
    XmlDocumentHandle doc = manager().Load(file, "global", false);
    manager().SetValue(doc, "global", "a", "1");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager().Save(file));
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("cannot create a temporary file for " + file));
}

TEST(XMLManagerTest, ConcurrentReadsWritesAndSavesStaySound) {
    SettingsFolder folder;
    const std::string file = folder.file("threads.xml");
    XmlDocumentHandle doc = manager().Load(file, "global", false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Each thread writes its own ten k items, while "shared" and the seven list
                // entries are used by all four, so the threads collide both on the tree and on
                // single entries.
                const std::string key = "k" + std::to_string(t) + "_" + std::to_string(i % 10);
                manager().SetValue(doc, "global", key, std::to_string(i));
                manager().GetValue(doc, "global", "shared");
                manager().SetValueInList(doc, "global", "list", "e", "id", std::to_string(i % 7), "v", key);
                // Happens at i = 0, 50, 100 and 150, so files are written while other threads are
                // still changing the tree.
                if (i % 50 == 0)
                    manager().Save(file);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(manager().Save(file));
    ExpectXmllintAccepts(file);
    // The last write to this item is at i = 199, as 199 % 10 = 9, so no update was lost.
    EXPECT_EQ(manager().GetValue(doc, "global", "k3_9"), "199");
}

// The inode number tells whether a save replaced the file, because Save writes a new file and puts
// it in place of the old one. A missing file gives 0.
ino_t inodeOf(const std::string& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

TEST(XMLManagerTest, ASaveWritesOnlyWhenTheBytesOrTheFileChanged) {
    SettingsFolder folder;
    const std::string file = folder.file("dirty.xml");
    XmlDocumentHandle doc = manager().Load(file, "global", false);
    manager().SetValue(doc, "global", "a", "1");
    ASSERT_TRUE(manager().Save(file));
    const ino_t first = inodeOf(file);
    ASSERT_TRUE(manager().Save(file));
    EXPECT_EQ(inodeOf(file), first) << "the same bytes again: nothing written";

    manager().SetValue(doc, "global", "a", "2");
    ASSERT_TRUE(manager().Save(file));
    const ino_t changed = inodeOf(file);
    // The new file is created while the old one still exists, so the two cannot have the same
    // number.
    EXPECT_NE(changed, first);
    EXPECT_THAT(folder.read("dirty.xml"), HasSubstr("<a>2</a>"));

    // Someone else wrote the file: the next save puts the document back.
    folder.write("dirty.xml", "<settings/>");
    // The tree has not changed since the last save, so Save must also notice that the file on disk
    // differs. The same holds below, where the file was deleted.
    ASSERT_TRUE(manager().Save(file));
    EXPECT_THAT(folder.read("dirty.xml"), HasSubstr("<a>2</a>"));
    std::remove(file.c_str());
    ASSERT_TRUE(manager().Save(file));
    EXPECT_TRUE(folder.exists("dirty.xml"));
}

TEST(XMLManagerTest, NamesThatWouldBreakTheFileAreRefused) {
    SettingsFolder folder;
    const std::string file = folder.file("names.xml");
    XmlDocumentHandle doc = manager().Load(file, "global", false);
    testing::internal::CaptureStdout();
    // A space, a leading digit, a markup character and an empty name: each would make the saved
    // file unparsable.
    for (const char* bad : {"two words", "1st", "a<b", ""})
        manager().SetValue(doc, "global", bad, "x");
    // Inner names are checked as well as outer ones: the slash is the path separator, and the
    // apostrophe in the next call is not a name character.
    manager().SetTagValuesList(doc, "global", "list", "effect/name", {"x"});
    manager().SetValueInList(doc, "global", "cams", "cam", "id'", "k", "config", "x");
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("two words is not usable as an element name"));
    manager().SetValue(doc, "global", "good_name-2.x", "kept");
    ASSERT_TRUE(manager().Save(file));
    ExpectXmllintAccepts(file);
    // The accepted name is the first child, so the refused calls left nothing behind, not even an
    // empty list or cams element.
    EXPECT_EQ(XMLManager::ElementByPath(*doc, "/settings/global").first_child().name(),
              std::string("good_name-2.x"));
}
