/*
 * Checks how the global settings travel between typed accessors, stored item texts and the XML
 * file on disk. A test builds a GlobalFile, which writes an optional XML fragment into a folder,
 * loads it and hands out the resulting GlobalSettings. Results are then seen from two sides:
 * GetItemContent shows the text held in memory, while folder.read shows what has reached the disk.
 * Messages go to standard output, so tests capture it around the calls whose log lines matter. The
 * password test adds a keyring held in memory, to compare what went there with what stayed in the
 * file.
 */
#include "settings/GlobalSettings.h"

#include "settings/SettingsFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>

using settings::GlobalSettings;
using settings::ShortCutParameters;
using testing::HasSubstr;

namespace {

// Pairs a folder with the settings loaded from it. The folder is declared first, so it is
// destroyed last and still exists while the settings are being torn down.
struct GlobalFile {
    explicit GlobalFile(const std::string& items = "") {
        // With no items no file is written, so Init and Load run against a path where nothing
        // exists yet. Tests that use this form start from empty settings and create the file with
        // their first save.
        if (!items.empty())
            folder.write("g.xml", "<settings><global>" + items + "</global></settings>");
        global.Init(folder.file("g.xml"), "global");
        global.Load();
    }
    SettingsFolder folder;
    GlobalSettings global;
};

} // namespace

TEST(GlobalSettingsTest, AccountIsStoredScrambledAndNeverInTheClear) {
    GlobalFile file;
    // The password mixes a two-byte UTF-8 letter with the characters XML reserves, so the round
    // trip fails if scrambling works on anything but bytes or if the markup leaks into the file.
    const std::string password = "s3cr\xc3\xa9t<&>";
    testing::internal::CaptureStdout();
    file.global.User_name("jo.smith");
    file.global.Password(password);
    file.global.CdnPassword("cdnKey42");
    file.global.Save();
    EXPECT_EQ(file.global.User_name(), "jo.smith");
    EXPECT_EQ(file.global.Password(), password);
    EXPECT_EQ(file.global.CdnPassword(), "cdnKey42");
    const std::string log = testing::internal::GetCapturedStdout();
    // The setters and Save ran while output was captured, so this also covers any line they print
    // about the account.
    EXPECT_THAT(log, testing::Not(HasSubstr("jo.smith")));

    const std::string saved = file.folder.read("g.xml");
    EXPECT_THAT(saved, testing::Not(HasSubstr("jo.smith")));
    EXPECT_THAT(saved, testing::Not(HasSubstr("s3cr")));
    EXPECT_THAT(saved, testing::Not(HasSubstr("cdnKey42")));
    // Base64 turns each started group of 3 bytes into 4 characters: 32 bytes make 11 groups, hence
    // 44 characters. The name itself has only 8 bytes, so the stored length does not give away the
    // real one.
    EXPECT_EQ(file.global.GetItemContent("user_name").size(), 44u) << "Base64 of 32 scrambled bytes";

    // The asterisk is outside the Base64 alphabet, so this text cannot be something the setter
    // stored. The getter must answer with an empty string instead of failing or returning rubbish.
    file.global.SetItemContent("password", "garbage*-garbage");
    EXPECT_EQ(file.global.Password(), "") << "a damaged stored password reads as none";
}

TEST(GlobalSettingsTest, SpecialStoredForms) {
    // The volume is stored as a whole number of hundred-thousandths: 123456 reads as 1.23456, and
    // 0.5 is written as 50000.
    GlobalFile file("<AudioVolume>123456</AudioVolume>");
    EXPECT_DOUBLE_EQ(file.global.Audio_volume(), 1.23456);
    file.global.Audio_volume(0.5);
    EXPECT_EQ(file.global.GetItemContent("AudioVolume"), "50000");
    // Scaled by 100000 this would be 1e35, far beyond any integer type, so the setter has to limit
    // the value before converting it. The test asks only that some text is stored.
    file.global.Audio_volume(1e30);
    EXPECT_FALSE(file.global.GetItemContent("AudioVolume").empty()) << "no overflow on absurd volumes";

    file.global.VideoSaveFolder("/home/jo/Movies");
    // The folder is stored as plain Base64, not scrambled: 15 bytes give exactly 20 characters, so
    // no padding appears.
    EXPECT_EQ(file.global.GetItemContent("video_save_folder"), "L2hvbWUvam8vTW92aWVz");
    EXPECT_EQ(file.global.VideoSaveFolder(), "/home/jo/Movies");

    EXPECT_EQ(file.global.LanguageId(), "eng");
    // Nothing was stored for the language, yet after the getter ran the item holds the default.
    // Reading it therefore changes the settings, unlike a getter that merely answers with a
    // default.
    EXPECT_EQ(file.global.GetItemContent("language_id"), "eng");
    EXPECT_EQ(file.global.TsUrlString(), "");

    // Calling rfind with position 0 can match only at the start of the text, so it works as a
    // prefix test.
    EXPECT_EQ(file.global.RtmpServerLocal().rfind("rtmp://", 0), 0u);
    const std::string local = file.global.RtmpServerLocal();
    // The local server address is worked out on each call from this item, so a change takes effect
    // without a reload.
    file.global.SetItemContent("publish_to_test_server", "true");
    EXPECT_NE(file.global.RtmpServerLocal(), local);
    EXPECT_EQ(file.global.RtmpServer().rfind("rtmp://", 0), 0u);
    EXPECT_EQ(file.global.RtmpServerDebug().rfind("rtmp://", 0), 0u);
}

TEST(GlobalSettingsTest, HotKeysReadEveryStoredFormAndRewriteOldOnes) {
    // The items cover the stored forms in turn: four numbers, two numbers, one number with its
    // modifier in a separate _mod item, an empty text, and three numbers, which fit no form.
    GlobalFile file(
        "<SH_RECORD>5 6 7 8</SH_RECORD><SH_STOP>12 256</SH_STOP><SH_ZOOMIN>33</SH_ZOOMIN>"
        "<SH_ZOOMIN_mod>512</SH_ZOOMIN_mod><SH_ZOOMOUT></SH_ZOOMOUT><SH_DESKTOP>1 2 3</SH_DESKTOP>");
    const std::vector<ShortCutParameters> keys = file.global.Shortcuts();
    ASSERT_EQ(keys.size(), 16u);
    // The text holds each pair in the opposite order to the struct: "5 6 7 8" becomes {6, 5, 8,
    // 7}. The writer swaps them back, so both sides must change together.
    EXPECT_EQ(keys[0], (ShortCutParameters{6, 5, 8, 7}));
    // A lone pair serves for both halves: "12 256" is read as if it were "12 256 12 256". The same
    // happens to 33 with its modifier 512.
    EXPECT_EQ(keys[1], (ShortCutParameters{256, 12, 256, 12}));
    EXPECT_EQ(keys[2], (ShortCutParameters{512, 33, 512, 33}));
    EXPECT_EQ(keys[3], ShortCutParameters{});
    EXPECT_EQ(keys[8], ShortCutParameters{}) << "three numbers are no known form";
    // These positions have no stored key behind them but still count towards the 16, so the index
    // of a hot key stays fixed.
    for (int unused : {4, 5, 6, 7, 14, 15})
        EXPECT_EQ(keys[size_t(unused)], ShortCutParameters{});

    EXPECT_EQ(file.global.GetItemContent("SH_RECORD"), "5 6 7 8");
    // Reading has already replaced the older forms with four numbers. The separate _mod item stays
    // as it was, and from now on the main item alone is enough.
    EXPECT_EQ(file.global.GetItemContent("SH_STOP"), "12 256 12 256");
    EXPECT_EQ(file.global.GetItemContent("SH_ZOOMIN"), "33 512 33 512");
    EXPECT_EQ(file.global.GetItemContent("SH_ZOOMIN_mod"), "512");
    EXPECT_EQ(file.global.GetItemContent("SH_ZOOMOUT"), "");

    std::vector<ShortCutParameters> changed = keys;
    changed[13] = {1, -3, 2, 4};
    file.global.Shortcuts(changed);
    EXPECT_EQ(file.global.GetItemContent("SH_GREENBRACKETS"), "-3 1 4 2");
    testing::internal::CaptureStdout();
    // The setter expects the full list of 16. A list of another length is reported with its size.
    file.global.Shortcuts(std::vector<ShortCutParameters>(5));
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("5 hot keys given"));
}

TEST(GlobalSettingsTest, CrashListsStayPairedAndSaveAtOnce) {
    GlobalFile file;
    file.global.CameraCrashAdd("cam1", "First");
    file.global.CameraCrashAdd("cam2", "Second");
    // A repeated id is added as another entry at the end, not merged with the first, so the list
    // now holds cam1, cam2, cam1.
    file.global.CameraCrashAdd("cam1", "First again");
    // Save has not been called here, so the text can be on disk only if adding a camera writes the
    // file itself.
    EXPECT_THAT(file.folder.read("g.xml"), HasSubstr("<name>First again</name>"));
    EXPECT_TRUE(file.global.CameraWasCrashed("cam2"));
    // Ids are compared whole; the beginning of a known id does not count as a match.
    EXPECT_FALSE(file.global.CameraWasCrashed("cam"));

    // Removal takes out just the first match, and its name with it. The later cam1 keeps its own
    // name, which shows that both lists lost the same position.
    file.global.CameraCrashRemove("cam1");
    std::vector<std::string> ids, names;
    file.global.GetCameraCrashList(ids, names);
    EXPECT_EQ(ids, (std::vector<std::string>{"cam2", "cam1"}));
    EXPECT_EQ(names, (std::vector<std::string>{"Second", "First again"}));
}

TEST(GlobalSettingsTest, CrashListsOfUnequalLengthAreBoundsChecked) {
    GlobalFile file("<camera_crash_id><id>a</id><id>b</id><id>c</id></camera_crash_id>"
                    "<camera_crash_name><name>A</name></camera_crash_name>");
    std::vector<std::string> ids, names;
    testing::internal::CaptureStdout();
    file.global.GetCameraCrashList(ids, names);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("3 ids, 1 names"));
    // The ids decide the length: names are filled up with empty strings until both lists match, so
    // callers can use one index for both.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "", ""}));

    // The entry at index 2 has an id but no stored name, so removal must not reach into the name
    // list at that index.
    file.global.CameraCrashRemove("c");
    file.global.GetCameraCrashList(ids, names);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(names, (std::vector<std::string>{"A", ""}));
}

TEST(GlobalSettingsTest, DeviceEntriesAreKeyedByTheirOwnText) {
    GlobalFile file;
    // Quotes, brackets and blanks would break a lookup that pasted the device name into a path or
    // query. The name has to be compared as plain text.
    const std::string odd = "USB cam 'front' [2]";
    file.global.CaptureDeviceSettings("plain", "GenericMediaType:Width=720");
    file.global.CaptureDeviceSettings(odd, "GenericMediaType:Width=1280");
    file.global.SetSDIChannels(odd, 3, 4);
    // Storing for a known device replaces its text, and the entry of the other device must stay
    // untouched, including the channels set in between.
    file.global.CaptureDeviceSettings("plain", "GenericMediaType:Width=640");

    EXPECT_EQ(file.global.CaptureDeviceSettings("plain"), "GenericMediaType:Width=640");
    EXPECT_EQ(file.global.CaptureDeviceSettings(odd), "GenericMediaType:Width=1280");
    // Starting from -1 shows that the call for an absent device really writes 0 to both outputs
    // instead of leaving them alone.
    int left = -1, right = -1;
    file.global.GetSDIChannels(odd, left, right);
    EXPECT_EQ(std::pair(left, right), std::pair(3, 4));
    file.global.GetSDIChannels("absent", left, right);
    EXPECT_EQ(std::pair(left, right), std::pair(0, 0));
    EXPECT_EQ(file.global.CaptureDeviceSettings("absent"), "");
}

TEST(GlobalSettingsTest, EffectSurfacesAreFoundByEffectAndSurface) {
    GlobalFile file("<EffectList><effect><name>Split</name><g><surfacesList>"
                    "<surface><id>s1</id><name>left</name><type>cam</type><X1>10</X1><Z4>-4</Z4></surface>"
                    "<surface><id>s2</id><name>right</name><type></type><Y2>x</Y2></surface>"
                    "</surfacesList></g></effect><effect><name>Other</name></effect></EffectList>"
                    "<EMEffectFileList><name>a.xml</name></EMEffectFileList>");
    EXPECT_EQ(file.global.EMEffectNamesList(), (std::vector<std::string>{"Split", "Other"}));
    std::vector<std::string> files;
    file.global.EMFileList(files);
    EXPECT_EQ(files, (std::vector<std::string>{"a.xml"}));

    // The second argument names the element between the effect and its surfacesList, here <g>.
    std::vector<settings::EffectSurface> surfaces = file.global.EMSurfaceList("Split", "g");
    ASSERT_EQ(surfaces.size(), 2u);
    EXPECT_EQ(surfaces[0].name, "left");
    EXPECT_EQ(surfaces[0].X1, 10);
    EXPECT_EQ(surfaces[0].Z4, -4);
    // The stored text "x" is no number and reads as 0, as does a coordinate whose element is
    // absent.
    EXPECT_EQ(surfaces[1].Y2, 0);
    EXPECT_TRUE(file.global.EMSurfaceList("Missing", "g").empty());

    // The surface is picked by its id, not its name, so renaming it does not affect later calls.
    file.global.EMSurfaceSource("Split", "g", "s2", "renamed", "screen");
    surfaces = file.global.EMSurfaceList("Split", "g");
    EXPECT_EQ(surfaces[1].name, "renamed");
    EXPECT_EQ(surfaces[1].type, "") << "a child without text is left unchanged";
}

namespace {

// A keyring that answers from memory, or does not answer at all.
struct MemoryKeyring : settings::Keyring {
    // Keeps a reference to the caller's map, so a test can look into it after the keyring has been
    // handed over. The map must outlive the keyring.
    explicit MemoryKeyring(std::map<std::string, std::string>& held, bool answers = true)
        : held(held), answers(answers) {}
    std::optional<std::string> lookup(const std::string& key) override {
        // No value means that the keyring cannot be reached, while an empty string means that it
        // answered but holds nothing. UseKeyring needs the difference to decide whether to fall
        // back to the file.
        if (!answers)
            return std::nullopt;
        const auto found = held.find(key);
        return found == held.end() ? std::string() : found->second;
    }
    bool store(const std::string& key, const std::string& secret) override {
        if (answers)
            held[key] = secret;
        return answers;
    }
    std::map<std::string, std::string>& held;
    bool answers;
};

} // namespace

// Where a keyring answers, a password the file still holds moves into it once and the file's item
// is emptied on disk; the next start signs in with the keyring's. Where none answers, the
// scrambled item stays in use.
TEST(GlobalSettingsTest, TheRememberedPasswordLivesInTheKeyringWhereOneAnswers) {
    // Declared before the settings, so the map is still alive when they release the keyring that
    // refers to it.
    std::map<std::string, std::string> held;
    GlobalFile file;
    file.global.Password("Pw-1");
    file.global.Save();

    testing::internal::CaptureStdout();
    // A keyring that fails and no keyring at all are treated alike: the call returns false, and
    // the password is still read from the file.
    EXPECT_FALSE(file.global.UseKeyring(std::make_unique<MemoryKeyring>(held, false)));
    EXPECT_FALSE(file.global.UseKeyring(nullptr));
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("no keyring answers"));
    EXPECT_EQ(file.global.Password(), "Pw-1");
    EXPECT_TRUE(held.empty());

    testing::internal::CaptureStdout();
    EXPECT_TRUE(file.global.UseKeyring(std::make_unique<MemoryKeyring>(held)));
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("moved into the keyring"));
    // The secret is filed under the full path of the settings file, so settings in different
    // places do not share a password.
    const std::string key = file.folder.file("g.xml");
    EXPECT_EQ(held[key], "Pw-1");
    EXPECT_THAT(file.folder.read("g.xml"), HasSubstr("<password></password>")) << "saved emptied at once";
    EXPECT_EQ(file.global.Password(), "Pw-1");

    file.global.Password("Pw-2");
    file.global.Save();
    EXPECT_EQ(held[key], "Pw-2");
    EXPECT_THAT(file.folder.read("g.xml"), HasSubstr("<password></password>"));

    // A second object on the same file plays the next start. The file's item is already empty, so
    // nothing is moved and the password can come only from the keyring.
    GlobalSettings restarted;
    restarted.Init(key, "global");
    restarted.Load();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(restarted.UseKeyring(std::make_unique<MemoryKeyring>(held)));
    EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::Not(HasSubstr("moved")));
    EXPECT_EQ(restarted.Password(), "Pw-2");
    // There is no Save after this: with a keyring in use, the setter passes the change on at once.
    restarted.Password("");
    EXPECT_EQ(held[key], "") << "signing off clears the keyring's item";
}

// Nonsense in a stored number is said in a line: a key with a range checked at load gets its
// default, any other reads as 0 (a present text never takes the reader's default); sound values stay.
TEST(GlobalSettingsTest, NonsenseNumbersGetTheirDefaultWithALine) {
    struct Case {
        const char* items;
        const char* key;
        int expected;
        const char* logged; // empty: nothing said
    };
    const Case cases[] = {
        {"<tcp_time_out>-5</tcp_time_out>", "tcp_time_out", 20000, "tcp_time_out \"-5\" is not a number of at least 1"},
        {"<tcp_time_out>0</tcp_time_out>", "tcp_time_out", 20000, "is not a number of at least 1"},
        {"<tcp_time_out>12345</tcp_time_out>", "tcp_time_out", 12345, ""},
        {"<reconnect_count>abc</reconnect_count>", "reconnect_count", 0, "reconnect_count \"abc\" is not a number"},
        {"<reconnect_count>7</reconnect_count>", "reconnect_count", 7, ""},
        {"<rtmp_buffer_size>lots</rtmp_buffer_size>", "rtmp_buffer_size", 0,
         "rtmp_buffer_size holds \"lots\", which is not a number; it reads as 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        GlobalFile file(c.items);
        testing::internal::CaptureStdout();
        file.global.RefuseNonsense();
        // The fallback of 524288 is passed on purpose: as the item has a text, the result must be
        // 0 and not the fallback. Comparing with a std::string compares the characters, not the
        // pointers.
        const int value = file.global.GetItemValue<int>(c.key, c.key == std::string("rtmp_buffer_size") ? 524288 : 0);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(value, c.expected);
        if (*c.logged)
            EXPECT_THAT(log, HasSubstr(c.logged));
        else
            EXPECT_EQ(log, "");
    }
}
