/*
 * Builds one instance of each command class listed in CommandCatalogue.def and compares what it
 * answers with a table written out by hand. The comparison runs both ways: shared ids and names
 * are caught among the generated classes, each table row is looked up, and equal sizes leave no
 * room for a class outside the table. A change to the .def list therefore needs the same change in
 * kExpected and, when the count moves, in the literal 161. The last two tests check the payload
 * values that freshly constructed commands carry.
 */
#include "Control/CommandCatalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

// One row of the hand-written side. It is kept apart from the .def list on purpose of the
// comparison: a table generated from the same list would agree with any mistake in it.
struct Entry {
    int id;
    const char* name;
    bool gui;
};

// The catalogue as it must stay: every id, class name and whether it is a GUI command.
const Entry kExpected[] = {
    {0, "AboutCmd", false},
    {1, "QuitCmd", false},
    {2, "StartBroadcastCmd", false},
    {3, "StartBroadcastRequestCmd", false},
    {4, "StartBroadcastFinishedCmd", false},
    {5, "ShowBroadcastingUiCmd", false},
    {6, "BroadcastErrorNotifyCmd", false},
    {7, "StopBroadcastCmd", false},
    {8, "StopBroadcastRequestCmd", false},
    {9, "StopBroadcastFinishedCmd", false},
    {10, "StopBroadcastBreakSourceCmd", false},
    {11, "ReconnectCmd", false},
    {12, "ResetReconnectCmd", false},
    {14, "CameraFirstFrameTimeCmd", false},
    {20, "InitRTMPWriterCmd", false},
    {21, "SendSpsPpsCmd", false},
    {22, "SendAudioConfigCmd", false},
    {23, "AVCHeaderCmd", false},
    {24, "InitFileWriterCmd", false},
    {25, "EncoderFrameRateCmd", false},
    {26, "ShowWindowsCmd", true},
    {28, "ShowProgressCmd", true},
    {29, "ShowBackGroundProgressCmd", true},
    {30, "SetProgressMaxCmd", true},
    {31, "ShowStartingProgressCmd", true},
    {32, "ShowStoppingProgressCmd", true},
    {33, "ShowInitializingProgressCmd", true},
    {34, "AudioMixerSettingsCmd", false},
    {35, "CaptureAreaCmd", false},
    {36, "ControlBarSetInfoCmd", true},
    {37, "PreviewCmd", false},
    {38, "TryToApplyVideoSettingsCmd", false},
    {39, "ApplyVideoSettingsCmd", false},
    {40, "SetEncoderProfileCmd", false},
    {42, "NotLoggedInChatCmd", false},
    {45, "StartSourceCmd", false},
    {46, "StopSourceCmd", false},
    {48, "ShowMainDialogOnStop", false},
    {49, "GetHotKeysControllerCmd", false},
    {50, "GetGameModeCmd", false},
    {51, "GetCameraModeCmd", false},
    {53, "ForceResetCommanderOnStuckCmd", false},
    {54, "StartRepaintTimerCmd", false},
    {58, "MessageBoxCmd", true},
    {59, "MessageCheckBoxCmd", true},
    {61, "UpdateBoxCmd", false},
    {62, "CroppingBoxCmd", false},
    {63, "ShowAudioMixerCmd", false},
    {64, "ShowColorCorrectionCmd", true},
    {65, "AudioMixerUvMeterValueCmd", true},
    {66, "AudioMixerSetVolumeCmd", true},
    {67, "CreateAudioDeviceCmd", false},
    {68, "DeleteAudioDeviceCmd", false},
    {69, "SetVolAudioDeviceCmd", false},
    {70, "SetMonoAudioDeviceCmd", false},
    {71, "SetVolAudioMixerCmd", false},
    {72, "UpdateMasterVolAudioCmd", false},
    {73, "SetMonoModeCmd", false},
    {74, "GetAllAudioDevicesCmd", false},
    {75, "GetAllAudioDeviceCountCmd", false},
    {76, "EnableAudioDeviceMixerCmd", false},
    {77, "DisableAudioDeviceMixerCmd", false},
    {79, "GetTotalFramesCmd", false},
    {80, "MinimizeButtonPressedCmd", false},
    {81, "GameServiceMessageFinishCmd", false},
    {82, "GameReadyCmd", false},
    {83, "EnableCaptureDeviceAudioCmd", false},
    {84, "DisableCaptureDeviceAudioCmd", false},
    {85, "SetCaptureDeviceAudioVolumeCmd", false},
    {86, "SetCaptureDeviceAudioMonoCmd", false},
    {87, "LoadWebViewCmd", false},
    {89, "StartUpdateCmd", false},
    {90, "RequestRtmpBitrateCmd", false},
    {91, "GetAudioDeviceListCmd", false},
    {93, "ChannelsInfoCmd", false},
    {94, "BroadcastingModeCmd", false},
    {95, "LoginCmd", false},
    {96, "ShowTrayIconCmd", false},
    {97, "UpdateQualityComboCmd", false},
    {98, "DisplayTextCmd", false},
    {100, "TestCmd", false},
    {101, "GetVisibleWindowsCmd", true},
    {102, "MinimizeAllWindowsCmd", false},
    {103, "NotifyAudioVideoMuxerQueueSizeCmd", false},
    {104, "NotifyAudioVideoMuxerInternalQueueSizeCmd", true},
    {105, "NotifyVideoEncoderQueueSizeCmd", false},
    {106, "NotifyAudioEncoderQueueSizeCmd", false},
    {107, "NotifyProcessorQueueSizeCmd", false},
    {108, "NotifyCameraDropFramesCmd", false},
    {110, "NotifyEffectFrameDropCmd", true},
    {111, "NotifyEffectQueueSizeCmd", true},
    {112, "NotifyMuxerInternetDropCmd", false},
    {113, "NotifyConnectionLostCmd", false},
    {114, "NotifyConnectionLostReconnectSuccessfullCmd", false},
    {115, "ConnectionLostReconnectCmd", false},
    {116, "ChangeSourceFpsCmd", false},
    {119, "MemoryShortageAlertCmd", false},
    {122, "DisableGameModeCmd", false},
    {125, "GameTimerEventCmd", false},
    {127, "AttachToWebviewCmd", false},
    {128, "SendChannelNameToGameCmd", false},
    {131, "GameServiceMessageCmd", false},
    {132, "GameErrorMessageCmd", false},
    {133, "GameDisableRecordStatusCmd", false},
    {139, "GameHookedProcessCmd", false},
    {141, "GetMainWindowCmd", false},
    {142, "StartAudioPacketInMainThreadCmd", false},
    {143, "StopAudioPacketInMainThreadCmd", false},
    {144, "StartCameraPacketInMainThreadCmd", false},
    {145, "StopCameraPacketInMainThreadCmd", false},
    {146, "GetServerIpCmd", false},
    {147, "GetReconnectCountCmd", false},
    {148, "GetPingTimeCmd", false},
    {149, "GetAverageBandWidthCmd", false},
    {150, "SendStatsCmd", false},
    {151, "SaveToFileCmd", false},
    {152, "StreamToAkamaiCmd", false},
    {153, "RtmpWriterUseAkamaiCmd", false},
    {154, "SetQuorvinChannelCmd", false},
    {155, "SetProfileLevelTypeCmd", false},
    {156, "ShowDeviceConfigCmd", false},
    {157, "SetUserNameFolderCmd", false},
    {158, "SaveAudioMixerDevicesCmd", false},
    {159, "AudioMixSetCmd", true},
    {160, "AudioMixUpdateCmd", false},
    {161, "AudioRecordingCaptureManagerEnableCheckCmd", false},
    {162, "AudioGrabberStartForSettingCmd", false},
    {163, "AudioGrabberStopForSettingCmd", false},
    {164, "ConnectAudioGrabberCmd", false},
    {165, "SetFrameGrabberSync", false},
    {166, "MemorySuggestionCmd", false},
    {167, "DisplayDebugStatsCmd", false},
    {168, "DisplayDebugInfoCmd", false},
    {169, "OutPutInfoCmd", true},
    {170, "NotifyAudioGrabberQueueSizeCmd", false},
    {171, "RestartAudioDevicesCmd", false},
    {172, "WriteStatsToLogCmd", false},
    {173, "NotifyTotalQueueSizeCmd", false},
    {174, "NotifyVideoBitrateCmd", false},
    {175, "NotifyAudioBitrateCmd", false},
    {177, "SaveRecordingWindowCmd", false},
    {178, "SetStreamNameCmd", false},
    {179, "RequestStreamNameCmd", false},
    {180, "AudioMixerFlushCmd", false},
    {181, "SetStopTimePointCmd", false},
    {182, "SetStopTimePointFromSourceCmd", false},
    {183, "FindCameraSourceCommanderCmd", false},
    {184, "DeviceAsyncDetectNotifyCmd", false},
    {185, "ColorCorrectionSettingsCmd", false},
    {186, "BroadcastStatusMessageCmd", false},
    {187, "LocalFileNameCmd", false},
    {188, "RenameLocalFileCmd", false},
    {189, "DeviceStateEventCmd", false},
    {190, "AudioDevicesChangedCmd", false},
    {191, "SelectedDeviceChangedCmd", false},
    {192, "GetSettingDeviceInfoCmd", false},
    {193, "SettingDeviceAudioPresentCmd", false},
    {194, "GetSettingDeviceFpsCmd", false},
    {195, "GetSettingDeviceResolutionCmd", false},
    {197, "AudioPreviewSetCmd", true},
    {198, "NotifyMemoryInfoCmd", false},
};

// The answers are copied out of the command, so they stay valid after addGenerated has destroyed
// the instance they came from.
struct Generated {
    std::string name;
    bool gui;
};

// One small function per class: a single function holding every class's assertions takes the
// optimiser minutes under the sanitizers.
template <class C>
void addGenerated(std::multimap<int, Generated>& classes) {
    // The class is built without arguments, so each class in the .def list needs a default
    // constructor even when it also has one that takes its payload.
    std::unique_ptr<Command> command = std::make_unique<C>();
    // The virtual type() and the static kTypeId are two routes to the same id; code that switches
    // on one and code that compares the other agree only while they match.
    EXPECT_EQ(command->type(), C::kTypeId);
    // The key is the id the object reports, not the number written in the .def line. A multimap
    // keeps both entries when two classes report the same id; a plain map would drop the second
    // and hide the clash.
    classes.emplace(command->type(), Generated{command->typeStr(), command->isGui()});
}

// What the generated classes themselves answer, by id.
std::multimap<int, Generated> generatedClasses() {
    std::multimap<int, Generated> classes;
// The macro has to be defined before the include, which then expands to one addGenerated call per
// listed command. Only the name is used here; the id and the base are ignored because the instance
// is asked for its own answers.
#define OSTRIVANE_COMMAND(id, name, base) addGenerated<name>(classes);
#include "Control/CommandCatalogue.def"
    return classes;
}

TEST(CatalogueTest, EveryIdNameAndGuiFlag) {
    const std::multimap<int, Generated> classes = generatedClasses();
    // The literal count notices a command that was added or dropped in both the .def list and the
    // table.
    EXPECT_EQ(classes.size(), 161u);
    std::set<std::string> names;
    for (const auto& [id, generated] : classes) {
        // A shared id is reported once for each class holding it, since the loop visits both
        // entries and count(id) is 2 each time.
        EXPECT_EQ(classes.count(id), 1u) << "id " << id << " is shared";
        // insert() returns false in second when the name is already in the set, so the later of
        // two equal names, in id order, is the one reported.
        EXPECT_TRUE(names.insert(generated.name).second) << generated.name << " appears twice";
    }
    for (const Entry& expected : kExpected) {
        // Adds the row's class name to any failure below, which would otherwise show only the
        // values compared.
        SCOPED_TRACE(expected.name);
        const auto found = classes.find(expected.id);
        // This has to be an ASSERT: the next checks dereference found, which must not be done with
        // end(). The first missing id therefore ends the test.
        ASSERT_NE(found, classes.end());
        // The left side is a std::string, so this compares the text and not the address of the
        // table's literal.
        EXPECT_EQ(found->second.name, expected.name);
        EXPECT_EQ(found->second.gui, expected.gui);
    }
    // The loop above shows that each row has a class; it would not notice a class without a row.
    // With distinct ids on both sides, equal sizes close that gap.
    EXPECT_EQ(std::size(kExpected), classes.size());
}

TEST(CatalogueTest, PayloadsStartWithTheirDocumentedValues) {
    // Taken as ticks per second over ticks per frame, the two defaults give 30000 / 1000 = 30
    // frames per second.
    const GetSettingDeviceFpsCmd fps;
    EXPECT_EQ(fps.frameDuration, 1000);
    EXPECT_EQ(fps.timeScale, 30000);
    // Title, fade time and the exit flag come from the arguments. The answer and large are not
    // passed, so the checks on them show what the constructor leaves there.
    const MessageBoxCmd box(QStringLiteral("title"), QStringLiteral("text"), MessageBoxCmd::Ok, true, 250);
    EXPECT_TRUE(box.isGui());
    EXPECT_EQ(box.title, QStringLiteral("title"));
    EXPECT_EQ(box.fadeTime, 250);
    EXPECT_TRUE(box.exitAfter);
    EXPECT_EQ(box.answer, 0);
    EXPECT_FALSE(box.large);
    // The two flags expected to be true are passed as the third and the last argument, with a
    // false between them, so a constructor that stored that false in start or mono would fail
    // here.
    const CreateAudioDeviceCmd create("device", 3, true, 0.5, false, true);
    EXPECT_EQ(create.deviceId, "device");
    EXPECT_EQ(create.sourceId, 3);
    EXPECT_TRUE(create.start);
    EXPECT_TRUE(create.mono);
    // A preset of -1 can be told apart from a measured frame rate or load of 0.
    const ControlBarSetInfoCmd info;
    EXPECT_EQ(info.frameRate, -1);
    EXPECT_EQ(info.processorLoad, -1);
    const AudioRecordingCaptureManagerEnableCheckCmd check;
    EXPECT_EQ(check.sourceIndex, -1);
}

// The main window's requests and notices: plain commands, answers preset to "nobody answered".
TEST(CatalogueTest, MainWindowCommandsStartEmpty) {
    // The list is filled inside a lambda because unique_ptr cannot be copied, which rules out an
    // initializer list, and the result can still be const.
    const std::vector<std::unique_ptr<Command>> plain = [] {
        std::vector<std::unique_ptr<Command>> list;
        list.push_back(std::make_unique<AboutCmd>());
        list.push_back(std::make_unique<NotLoggedInChatCmd>());
        list.push_back(std::make_unique<StartRepaintTimerCmd>());
        list.push_back(std::make_unique<MinimizeButtonPressedCmd>());
        list.push_back(std::make_unique<ShowTrayIconCmd>());
        list.push_back(std::make_unique<TestCmd>());
        list.push_back(std::make_unique<MinimizeAllWindowsCmd>());
        list.push_back(std::make_unique<DisableGameModeCmd>());
        list.push_back(std::make_unique<AttachToWebviewCmd>());
        list.push_back(std::make_unique<SendChannelNameToGameCmd>());
        list.push_back(std::make_unique<GameHookedProcessCmd>());
        list.push_back(std::make_unique<ShowDeviceConfigCmd>());
        list.push_back(std::make_unique<NotifyTotalQueueSizeCmd>());
        list.push_back(std::make_unique<SaveRecordingWindowCmd>());
        list.push_back(std::make_unique<RenameLocalFileCmd>());
        list.push_back(std::make_unique<SelectedDeviceChangedCmd>());
        return list;
    }();
    // Paired with the list above by position: plain[3] is MinimizeButtonPressedCmd and ids[3] is
    // 80. A command inserted in one place must go to the same place in the other.
    const int ids[] = {0, 42, 54, 80, 96, 100, 102, 122, 127, 128, 139, 156, 173, 177, 188, 191};
    // The loop indexes ids with the size of plain, so unequal lengths must stop the test before it
    // reads past the array.
    ASSERT_EQ(plain.size(), std::size(ids));
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(plain[i]->type(), ids[i]);
        EXPECT_FALSE(plain[i]->isGui()) << plain[i]->typeStr();
    }
    EXPECT_EQ(AboutCmd().referenceWidget, nullptr);
    EXPECT_FALSE(ShowTrayIconCmd().show);
    const TestCmd test;
    EXPECT_EQ(test.commander, nullptr);
    EXPECT_EQ(test.role, 0);
    const AttachToWebviewCmd attach;
    EXPECT_EQ(attach.view, nullptr);
    EXPECT_EQ(attach.bridge, nullptr);
    // Unlike the other numbers checked in this test, the channel starts at 1 and not at 0.
    EXPECT_EQ(SendChannelNameToGameCmd().channel, 1);
    EXPECT_TRUE(GameHookedProcessCmd().processName.empty());
    EXPECT_FALSE(ShowDeviceConfigCmd().accepted);
    EXPECT_EQ(NotifyTotalQueueSizeCmd().totalQueueSize, 0);
    const SaveRecordingWindowCmd save;
    EXPECT_EQ(save.parent, nullptr);
    EXPECT_EQ(save.result, 0);
    EXPECT_TRUE(save.name.isEmpty());
    EXPECT_TRUE(RenameLocalFileCmd().name.isEmpty());
    // These last three commands are not in the list above; only their payload is checked here,
    // while their ids and GUI flags are covered by the table.
    EXPECT_EQ(ChannelsInfoCmd().channels, nullptr);
    EXPECT_EQ(GetHotKeysControllerCmd().controller, nullptr);
    EXPECT_FALSE(DisplayDebugStatsCmd().show);
}

} // namespace
