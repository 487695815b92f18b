/*
 * Exercises the typed and keyed access that settings sections offer on top of one shared XML
 * document per file. LevelFile binds a general and an h264 section to the same path, so a save or
 * reload through one also acts on the other. The tests follow an item from absent, to stored in
 * memory, to saved and reloaded, and watch the customized flag on the way. Some reads create items
 * and some writes leave the flag alone, so the order of the calls within a test matters.
 */
#include "settings/SettingsBase.h"
#include "settings/GeneralSettings.h"
#include "settings/H264Settings.h"

#include "settings/SettingsFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

using settings::SettingsBase;
using testing::HasSubstr;

namespace {

// A level file's two sections over one file of a private folder.
struct LevelFile {
    // With empty content no file is written, and both sections start from a missing level.xml.
    // Init sets the path and section name that Load then uses, so it has to come first.
    explicit LevelFile(const std::string& content = "") {
        if (!content.empty())
            folder.write("level.xml", content);
        general.Init(folder.file("level.xml"), "general");
        h264.Init(folder.file("level.xml"), "h264");
        general.Load();
        h264.Load();
    }
    // Declared first, so it is destroyed last and the directory outlives the sections that point
    // into it.
    SettingsFolder folder;
    settings::GeneralSettings general;
    settings::H264Settings h264;
};

} // namespace

TEST(SettingsBaseTest, TypedReadWithDefaultStoresTheDefaultOnce) {
    LevelFile level;
    EXPECT_FALSE(level.general.IsCustomized());
    EXPECT_TRUE(level.general.GetItemValue("flag", true));
    EXPECT_EQ(level.general.GetItemContent("flag"), "true");
    EXPECT_TRUE(level.general.IsCustomized()) << "storing a default is a change";

    level.general.Save();
    EXPECT_FALSE(level.general.IsCustomized());
    EXPECT_TRUE(level.general.GetItemValue("flag", false)) << "a present item ignores the default";
    EXPECT_FALSE(level.general.IsCustomized());

    // Numbers are stored in their shortest stream form, so the default 1.0 becomes the text "1".
    EXPECT_DOUBLE_EQ(level.general.GetItemValue("factor", 1.0), 1.0);
    EXPECT_EQ(level.general.GetItemContent("factor"), "1");
    EXPECT_EQ(level.general.GetItemValue("timeout", 20000), 20000);
    level.general.Save();
    EXPECT_THAT(level.folder.read("level.xml"), HasSubstr("<timeout>20000</timeout>"));
}

TEST(SettingsBaseTest, PresentButUnreadableTextGivesTheFixedFallback) {
    LevelFile level("<settings><general><b>maybe</b><i>12abc</i><d>x</d></general></settings>");
    // The caller's default counts only for a missing item. Here "maybe" gives false despite the
    // default true, "12abc" gives its leading digits 12, and "x" gives 0.0 rather than 2.5.
    EXPECT_FALSE(level.general.GetItemValue("b", true));
    EXPECT_EQ(level.general.GetItemValue("i", 5), 12);
    EXPECT_DOUBLE_EQ(level.general.GetItemValue("d", 2.5), 0.0);
    EXPECT_FALSE(level.general.IsCustomized());
}

TEST(SettingsBaseTest, ItemCreatedEmptyReadsZeroUntilReloadedFromDisk) {
    LevelFile level;
    // Reading an absent item as text creates it empty, so the typed read on the next line finds it
    // present and gives 0 instead of the default 7.
    EXPECT_EQ(level.general.GetItemContent("rate"), "");
    EXPECT_EQ(level.general.GetItemValue("rate", 7), 0) << "present with empty text in this run";
    level.general.Save();
    // The reload turns the saved empty element into an item without content. The typed read then
    // applies its default 7 and stores it, which the last line sees as text.
    level.general.ReLoad();
    EXPECT_EQ(level.general.GetItemValue("rate", 7), 7) << "an empty element has no content after a load";
    EXPECT_EQ(level.general.GetItemContent("rate"), "7");
}

TEST(SettingsBaseTest, CustomizingAndPlainWrites) {
    LevelFile level("<settings><general><w>320</w></general><h264><video_bitrate>300</video_bitrate></h264>"
                    "</settings>");
    level.general.SetItemContent("w", "320");
    EXPECT_FALSE(level.general.IsCustomized()) << "same text is no change";
    level.general.SetItemContentNoCustomize("w", "640");
    EXPECT_FALSE(level.general.IsCustomized());
    // The rate is stored in thousandths, 12.5 * 1000 = 12500, and this setter leaves the
    // customized flag alone.
    level.general.Frames_per_second(12.5);
    EXPECT_EQ(level.general.GetItemContent("frames_per_second"), "12500");
    EXPECT_FALSE(level.general.IsCustomized());

    level.h264.Video_bitrate(300);
    EXPECT_FALSE(level.h264.IsCustomized());
    level.h264.Video_bitrate(500);
    EXPECT_TRUE(level.h264.IsCustomized());
    // The flag records that a change took place and is not a comparison with the loaded value, so
    // going 300, 500, 300 still counts as customized.
    level.h264.Video_bitrate(300);
    EXPECT_TRUE(level.h264.IsCustomized()) << "a set flag stays set";
}

TEST(SettingsBaseTest, SectionsOfOneFileShareSaveAndReload) {
    LevelFile level("<settings><general><w>320</w></general><h264><vbr>false</vbr></h264></settings>");
    level.h264.VBR(true);
    // Saving the general section writes the whole document, including the change made through
    // h264.
    level.general.Save();
    EXPECT_THAT(level.folder.read("level.xml"), HasSubstr("<vbr>true</vbr>"));

    // This change exists only in memory, so the reload below discards it.
    level.h264.HighProfile(true);
    level.general.ReLoad();
    EXPECT_FALSE(level.h264.HighProfile()) << "a reload of one section drops the other's changes too";
}

TEST(SettingsBaseTest, LevelAccessorsConvertTheirStoredForms) {
    LevelFile level("<settings><general><frames_per_second>29970</frames_per_second><widget_width>640"
                    "</widget_width></general></settings>");
    EXPECT_DOUBLE_EQ(level.general.Frames_per_second(), 29.97);
    EXPECT_EQ(level.general.Widget_width(), 640);
    // 14.9999 * 1000 = 14999.9 is cut to 14999; rounding would have stored 15000.
    level.general.Frames_per_second(14.9999);
    EXPECT_EQ(level.general.GetItemContent("frames_per_second"), "14999");
    // 1e300 * 1000 fits no integer type, so the setter stores 0 instead of converting it.
    level.general.Frames_per_second(1e300);
    EXPECT_EQ(level.general.GetItemContent("frames_per_second"), "0") << "an absurd rate does not overflow";

    EXPECT_DOUBLE_EQ(level.general.Frames_per_second(), 0.0);
    // The item is absent: the getter returns 0 and leaves an empty element behind. The check below
    // starts with "x" in the string to prove that the found empty text overwrites it.
    EXPECT_EQ(level.general.Audio_bitrate(), 0);
    std::string text = "x";
    EXPECT_TRUE(level.general.GetItemContent(text, "audio_bitrate")) << "left as an empty item";
    EXPECT_EQ(text, "");
}

TEST(SettingsBaseTest, KeyedListReadsCreateNothingAndVersionIsReadAtLoad) {
    LevelFile level("<settings><version>20.2.39</version><general/></settings>");
    EXPECT_EQ(level.general.GetXmlVersion(), "20.2.39");
    // Unlike GetItemContent, a keyed read of a missing list returns empty text and never runs the
    // callback.
    EXPECT_EQ(level.general.GetValue("cams", "cam", "id", "a", "config"), "");
    EXPECT_FALSE(level.general.GetValueNode("cams", "cam", "id", "a", [](pugi::xml_node) { ADD_FAILURE(); }));
    // Creates the list, the entry and its key when they are missing, without marking the section
    // as customized.
    level.general.SetValue("cams", "cam", "id", "a", "config", "c");
    EXPECT_EQ(level.general.GetValue("cams", "cam", "id", "a", "config"), "c");
    EXPECT_FALSE(level.general.IsCustomized());

    // Without a version in the file the text is empty, and a save still writes the element.
    LevelFile bare;
    EXPECT_EQ(bare.general.GetXmlVersion(), "");
    bare.general.Save();
    EXPECT_THAT(bare.folder.read("level.xml"), HasSubstr("<version></version>"));
}

// The nodes a keyed read hands out are seen only inside the call, while the document's lock is
// held, so a reload on another thread cannot free them under the reader.
TEST(SettingsBaseTest, KeyedNodesAreSeenOnlyUnderTheDocumentLock) {
    LevelFile level("<settings><general><fx><e><name>Split</name><s><i><id>a</id><n>one</n></i>"
                    "<i><id>b</id><n>two</n></i></s></e></fx></general></settings>");
    const auto lockIsFreeElsewhere = [] {
        // The probe needs a thread of its own: a try_lock by the thread that already holds a mutex
        // is undefined for a plain one and succeeds for a recursive one. launch::async forces that
        // thread, since a deferred call would run on the caller. A lock that was obtained is
        // released at once.
        return std::async(std::launch::async,
                          [] {
                              const bool free = SettingsBase::m_xmlmanager.mutex().try_lock();
                              if (free)
                                  SettingsBase::m_xmlmanager.mutex().unlock();
                              return free;
                          })
            .get();
    };
    // Baseline: without it, a lock that is held all the time would let the checks inside the
    // callbacks pass.
    ASSERT_TRUE(lockIsFreeElsewhere());

    std::vector<std::string> seen;
    EXPECT_TRUE(level.general.GetValueNode("fx", "e", "name", "Split", [&](pugi::xml_node entry) {
        EXPECT_FALSE(lockIsFreeElsewhere());
        seen.push_back(entry.child("name").text().get());
    }));
    // This overload runs the callback for each sub item of the matching entry and returns how many
    // there were.
    EXPECT_EQ(level.general.GetValue2("fx", "e", "name", "Split", "s", "i",
                                      [&](pugi::xml_node item) {
                                          EXPECT_FALSE(lockIsFreeElsewhere());
                                          seen.push_back(item.child("n").text().get());
                                      }),
              2);
    // With a sub key added, only the item whose id is "b" is handed out, and the result is a bool.
    EXPECT_TRUE(
        level.general.GetValue2("fx", "e", "name", "Split", "s", "i", "id", "b", [&](pugi::xml_node item) {
            EXPECT_FALSE(lockIsFreeElsewhere());
            seen.push_back(item.child("id").text().get());
        }));
    // The order shows that entries arrive in document order and that each callback has finished
    // before its call returns.
    EXPECT_EQ(seen, (std::vector<std::string>{"Split", "one", "two", "b"}));
    EXPECT_TRUE(lockIsFreeElsewhere());

    // A missing entry or sub item calls nothing.
    const auto never = [](pugi::xml_node) { ADD_FAILURE() << "called for a missing node"; };
    EXPECT_EQ(level.general.GetValue2("fx", "e", "name", "Other", "s", "i", never), 0);
    EXPECT_FALSE(level.general.GetValue2("fx", "e", "name", "Split", "s", "i", "id", "z", never));
    EXPECT_EQ(level.general.GetValue2("fx", "e", "name", "Split", "s", "i", "id", "a", "n"), "one");
}
