#pragma once

#include "Control/AudioCurDevice.h"
#include "Control/AudioDeviceEntry.h"
#include "Control/CaptureDeviceInfo.h"
#include "Control/CatalogueCommand.h"
#include "Control/ChannelInfo.h"
#include "Control/Mp4FileName.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CommandTarget;
class HotKeyControllerMac;
class Packet;
class QObject;
class QtExtObject;
class QWidget;

// Fields of the catalogue commands, after the Command fields, in declaration order. "Answer"
// fields are written by the handler and read by the caller after a synchronous execCommand.
// Pointers in a payload never own what they point to.

// AboutCmd: the about box is centred on the monitor of referenceWidget.
template <> struct CommandPayload<0> {
    QWidget* referenceWidget = nullptr;
};

// BroadcastErrorNotifyCmd
template <> struct CommandPayload<6> {
    int m_error_code = 0; // a BroadcastErrorCode; 0 is a stop without an error
};

// CameraFirstFrameTimeCmd: the first buffer of a device fixed its start offset.
template <> struct CommandPayload<14> {
    double startOffset = 0.0;    // ms: program time minus device time, now in use
    double firstFrameTime = 0.0; // ms: program time of that buffer
};

// InitRTMPWriterCmd: one stream's AVC decoder configuration record, valid during the call only.
template <> struct CommandPayload<20> {
    const uint8_t* avcc = nullptr;
    int32_t avccSize = 0;
    int32_t profileId = 0;
    bool isMainProfile = false;
};

// SendSpsPpsCmd: the stream's first SPS and PPS NAL units (header byte first, no start code).
template <> struct CommandPayload<21> {
    const uint8_t* sps = nullptr;
    int32_t spsSize = 0;
    const uint8_t* pps = nullptr;
    int32_t ppsSize = 0;
    int32_t profileId = 0;
    bool isMainProfile = false;
};

// SendAudioConfigCmd: the AAC AudioSpecificConfig; null and 0 when the encoder gave none.
template <> struct CommandPayload<22> {
    const uint8_t* config = nullptr;
    int32_t configSize = 0;
};

// AVCHeaderCmd: the IPP encoder's AVC header (the decoder configuration record), valid during the
// call only.
template <> struct CommandPayload<23> {
    const uint8_t* header = nullptr;
    int32_t length = 0;
};

// InitFileWriterCmd
template <> struct CommandPayload<24> { int32_t frameRate = 0; };

// EncoderFrameRateCmd
template <> struct CommandPayload<25> { int32_t frameRate = 0; };

// ForceResetCommanderOnStuckCmd
template <> struct CommandPayload<53> {
    // The queue thread of one output chain that found its stage stuck; null: the whole tree resets.
    const CommandTarget* stuckWrapper = nullptr;
};

// ShowWindowsCmd
template <> struct CommandPayload<26> {
    int windows = 0; // a GuiWindowMask: the windows to show, every other one is hidden
};

// ShowProgressCmd
template <> struct CommandPayload<28> {
    int percent = 0;
    QString text;
};

// ShowBackGroundProgressCmd
template <> struct CommandPayload<29> {
    double percent = 0; // a negative value ends the display
};

// SetProgressMaxCmd
template <> struct CommandPayload<30> { int steps = 1; };

// ShowStartingProgressCmd, ShowStoppingProgressCmd, ShowInitializingProgressCmd
template <> struct CommandPayload<31> { QString text; };
template <> struct CommandPayload<32> { QString text; };
template <> struct CommandPayload<33> { QString text; };

// CaptureAreaCmd: the desktop rectangle to capture, in global screen pixels (origin at the top-left
// corner of the main display).
template <> struct CommandPayload<35> {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// ControlBarSetInfoCmd: a negative value leaves its read-out unchanged.
template <> struct CommandPayload<36> {
    double frameRate = -1;
    int bandwidth = -1;
    int hours = -1;
    int minutes = -1;
    int seconds = -1;
    int processorLoad = -1;
};

// PreviewCmd: the sender keeps the picture; the handler copies it during the call.
template <> struct CommandPayload<37> {
    const unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int kind = 0; // 2: a broadcast picture
    bool flip = false;
};

// The video settings that the encoders are asked about and that every stage takes over.
struct VideoSettingsFields {
    int32_t height = 0;
    int32_t width = 0;
    double fps = 0;
    bool vbr = false;
    int32_t videoBitrate = 0; // kbit/s
    int32_t qualityOrCpu = 0;
    int32_t keyFramesEvery = 0;
};

// TryToApplyVideoSettingsCmd: the questions, then the answers (which start as copies).
template <> struct CommandPayload<38> : VideoSettingsFields {
    int32_t outHeight = 0;
    int32_t outWidth = 0;
    double outFps = 0;
    bool outVbr = false;
    int32_t outVideoBitrate = 0;
    int32_t outQualityOrCpu = 0;
    int32_t outKeyFramesEvery = 0;
    bool handled = false;
    bool highProfile = false;
    bool outHighProfile = false;
    bool fastRc = false;
    bool outFastRc = false;
};

// ApplyVideoSettingsCmd
template <> struct CommandPayload<39> : VideoSettingsFields {
    bool highProfile = false;
    bool fastRc = false;
    bool failed = false;
    bool nonMobileProfile = false;
};

// SetEncoderProfileCmd
template <> struct CommandPayload<40> {
    int32_t profileId = 0; // a settings::SettingsLevelType
    bool isMainProfile = false;
};

// ShowMainDialogOnStop
template <> struct CommandPayload<48> {
    int errorCode = 0; // the first error code of the broadcast that stopped
};

// GetHotKeysControllerCmd: the program's one hot-key controller; it stays the main dialog's.
template <> struct CommandPayload<49> {
    HotKeyControllerMac* controller = nullptr; // answer
};

// GetGameModeCmd, GetCameraModeCmd
template <> struct CommandPayload<50> { bool answer = false; };
template <> struct CommandPayload<51> { bool answer = false; };

// The button that closed a message box, written into MessageBoxCmd's answer.
enum class MessageBoxAnswer : int {
    NotShown = 0,
    Closed = 1, // the caption button
    Ok = 2,
    Yes = 3,
    No = 4,
    Cancel = 5,
    Continue = 6,
    TryAgain = 7,
    Retry = 8,
};

// MessageBoxCmd
template <> struct CommandPayload<58> {
    // The buttons: 0 and 1 Cancel, Try Again and Continue; 2 Ok and Cancel; 3 Retry and Cancel;
    // 4 Yes and No; 5 Yes, No and Cancel; any other value Ok only.
    enum MBType : int {
        CancelTryContinue = 0,
        OkCancel = 2,
        RetryCancel = 3,
        YesNo = 4,
        YesNoCancel = 5,
        Ok = 7
    };

    CommandPayload() = default;
    CommandPayload(const QString& title, const QString& text, MBType type, bool exitAfter, int fadeTime)
        : fadeTime(fadeTime), title(title), text(text), exitAfter(exitAfter), boxType(type) {}

    int fadeTime = 0; // ms; 0 or less: no fading
    QString title;
    QString text;
    bool exitAfter = false;
    MBType boxType = Ok;
    int answer = 0; // a MessageBoxAnswer; 0 when the box was not shown
    bool simple = false;
    bool large = false;
    // Tells of a success: the box shows the information icon, not the warning.
    bool information = false;
    // A notice that nothing waits for: the box is shown without a modal run, the request returns at
    // once with answer 0, and the box closes by its buttons, its fade or a quit.
    bool modeless = false;
};

// MessageCheckBoxCmd: a message box with captions of its own (type 6: Yes, Always, Never, No) and
// room for a check box, whose state goes in and comes back in checkState.
template <> struct CommandPayload<59> {
    QString title;
    QString text;
    bool exitAfter = false;
    int boxType = 7;
    int answer = 0; // a MessageBoxAnswer; 0 when the box was not shown
    bool checkState = false;
};

// UpdateBoxCmd: the box writes the pressed button into result: 0 "Install Update", 1 "Skip This
// Version", 2 "Remind Me Later", 3 closed (the cross, Escape, a close from outside or a quit). A
// request that finds a box open is dropped and keeps the result the sender preset.
template <> struct CommandPayload<61> {
    QString message;
    QString versionText;
    int suggest = 0; // 0 a forced update, anything else a suggested one
    int result = 3;
};

// CroppingBoxCmd: opens the cropping dialog, centred on parent, with the crop following the aspect.
template <> struct CommandPayload<62> {
    QWidget* parent = nullptr;
    int aspectWidth = 4;
    int aspectHeight = 3;
};

// ShowAudioMixerCmd
template <> struct CommandPayload<63> {
    bool show = false;
    bool saveOnHide = false;         // with show false: store the master volume and mute first
    bool stopGrabberOnClose = false; // the window's close stops the capture run for the preferences
    QWidget* parent = nullptr;       // the window to centre on; may be null
};

// AudioMixerUvMeterValueCmd
template <> struct CommandPayload<65> {
    double peak0 = 0; // dB
    double peak1 = 0;
    double level0 = 0;
    double level1 = 0;
    int sourceId = 0; // 65536 for the mixed output
    int channels = 0;
    bool mute = false;
    bool overload0 = false;
    bool overload1 = false;
};

// AudioMixerSetVolumeCmd: moves the volume slider of the mixer line of a source.
template <> struct CommandPayload<66> {
    double volume = 1.0; // gain
    int sourceId = 0;
};

// SetVolAudioMixerCmd: the mixer window's master level.
template <> struct CommandPayload<71> {
    double gain = 1.0; // 1.0 leaves the samples unchanged
    double mute = 0;   // non-zero: muted
};

// SetMonoModeCmd
template <> struct CommandPayload<73> { int monoMode = 0; }; // a MonoMode

// CreateAudioDeviceCmd
template <> struct CommandPayload<67> {
    CommandPayload() = default;
    CommandPayload(const std::string& deviceId, int sourceId, bool start, double volume, bool mute, bool mono)
        : start(start), sourceId(sourceId), deviceId(deviceId), volume(volume), mute(mute), mono(mono) {}

    bool start = false;
    int sourceId = 0;
    std::string deviceId;
    double volume = 0;
    bool mute = false;
    bool mono = false;
};

// DeleteAudioDeviceCmd
template <> struct CommandPayload<68> {
    int sourceId = -1; // negative: delete by the device id
    std::string deviceId;
    bool save = false;
};

// SetVolAudioDeviceCmd
template <> struct CommandPayload<69> {
    int sourceId = 0;
    double volume = 0;
    bool mute = false;
    bool applyMute = false;
    bool mono = false;
    std::string deviceId; // with an id the volume goes to that device, else to the source id
    bool save = false;
};

// SetMonoAudioDeviceCmd
template <> struct CommandPayload<70> {
    int sourceId = 0;
    bool mono = false;
};

// GetAllAudioDevicesCmd: the known audio inputs and the audio grabber's mixer channels (answers).
// The channels stay the grabber's; a holder of the list keeps them alive.
template <> struct CommandPayload<74> {
    std::vector<AudioDeviceEntry> devices;
    std::vector<std::shared_ptr<AudioCurDevice>> channels;
};

// GetAllAudioDeviceCountCmd
template <> struct CommandPayload<75> {
    int count = 0; // answer
};

// EnableAudioDeviceMixerCmd
template <> struct CommandPayload<76> { int sourceId = 0; };

// DisableAudioDeviceMixerCmd
template <> struct CommandPayload<77> { int sourceId = 0; };

// GetTotalFramesCmd
template <> struct CommandPayload<79> {
    int totalFrames = 0;       // answer of the monitor
    double cameraInterval = 0; // answer of the camera stage, ms
};

// EnableCaptureDeviceAudioCmd
template <> struct CommandPayload<83> {
    CommandTarget* frameTarget = nullptr;
    int sourceIndex = 0;
};

// SetCaptureDeviceAudioVolumeCmd, SetCaptureDeviceAudioMonoCmd
template <> struct CommandPayload<85> {
    int volume = 1000; // 1000 = unity
    bool mute = false;
};
template <> struct CommandPayload<86> { bool mono = false; };

// RequestRtmpBitrateCmd
template <> struct CommandPayload<90> {
    double bitrate = 0; // answer: every connected writer adds its own
};

// GetAudioDeviceListCmd: kind 1 asks for the sources offered with the camera, kind 2 for those
// offered with the screen; any other kind leaves the answer as it was.
template <> struct CommandPayload<91> {
    int kind = 0;
    std::vector<AudioDeviceEntry> devices; // answer
};

// ChannelsInfoCmd: the list belongs to the sender and lives only while the command executes, so
// the command is never posted.
template <> struct CommandPayload<93> {
    const std::vector<ChannelInfo>* channels = nullptr;
};

// BroadcastingModeCmd
template <> struct CommandPayload<94> {
    int BroadcastingMode = 0; // 0 screen, 1 camera, 2 2D mix, 4 3D mix
};

// LoginCmd
template <> struct CommandPayload<95> {
    std::string userName;
    std::string password;
};

// ShowTrayIconCmd
template <> struct CommandPayload<96> {
    bool show = false;
};

// DisplayTextCmd
template <> struct CommandPayload<98> {
    QString text;
    int line = 0;
    uint32_t textColour = 0xFF000000; // ARGB
    int32_t backgroundColour = -1;    // ARGB
};

// TestCmd: a window commander hands itself to the stress-test commander; the role says which
// (1 the main window's, 2 the preferences', 3 the control bar's).
template <> struct CommandPayload<100> {
    CommandTarget* commander = nullptr;
    int role = 0;
};

// GetVisibleWindowsCmd
template <> struct CommandPayload<101> {
    int windows = 0; // answer: mask of the visible windows
};

// NotifyAudioVideoMuxerQueueSizeCmd
template <> struct CommandPayload<103> {
    int videoQueueSize = 0;
    int audioQueueSize = 0;
    int profileIndex = 0;
};

// NotifyAudioVideoMuxerInternalQueueSizeCmd
template <> struct CommandPayload<104> {
    int firstQueueSize = 0;
    int secondQueueSize = 0;
    int profileId = 0;
};

// NotifyVideoEncoderQueueSizeCmd, NotifyAudioEncoderQueueSizeCmd, NotifyProcessorQueueSizeCmd
template <> struct CommandPayload<105> { int queueSize = 0; };
template <> struct CommandPayload<106> { int queueSize = 0; };
template <> struct CommandPayload<107> { int queueSize = 0; };

// NotifyCameraDropFramesCmd
template <> struct CommandPayload<108> {
    int missing_frames = 0;
    int dropped_frames = 0;
    int queue_size = 0;
    int device_dropped = 0; // the device's running count of dropped frames
    int device_delivered = 0;
    int deviceIndex = 0; // which camera device the counts are for
};

// NotifyEffectFrameDropCmd, NotifyEffectQueueSizeCmd
template <> struct CommandPayload<110> {
    int droppedFrames = 0; // since the start
    int reserved = 0;
};
template <> struct CommandPayload<111> {
    int queuedFrames = 0; // in the four source queues
    int reserved = 0;
};

// NotifyMuxerInternetDropCmd
template <> struct CommandPayload<112> {
    int droppedVideoFrames = 0;
    int droppedAudioFrames = 0;
    double droppedMs = 0;
    double dropPercent = 0; // smoothed
};

// NotifyConnectionLostCmd, NotifyConnectionLostReconnectSuccessfullCmd
template <> struct CommandPayload<113> {
    int level = 0; // a settings::SettingsLevelType
};
template <> struct CommandPayload<114> { int level = 0; };

// StartSourceCmd, StopSourceCmd
template <> struct CommandPayload<45> {
    int mask = 0; // 1 camera, 2 desktop
};
template <> struct CommandPayload<46> { int mask = 0; };

// ChangeSourceFpsCmd
template <> struct CommandPayload<116> {
    double currentFps = 0;
    double newFps = 0;
};

// MemoryShortageAlertCmd
template <> struct CommandPayload<119> {
    int m_level = 1; // 1 to 3, higher is more severe
};

// ColorCorrectionSettingsCmd: luma and chroma factors (1 leaves the picture), the hue turn in
// radians and the luma weights (0 BT.601, 1 BT.709).
template <> struct CommandPayload<185> {
    double lumaFactor = 1;
    double chromaFactor = 1;
    double chromaAngle = 0;
    int standard = 0;
};

// GameReadyCmd
template <> struct CommandPayload<82> {
    int answer = 0; // 1 a game is ready, 0 none runs, -1 the graphics test failed
};

// GameTimerEventCmd
template <> struct CommandPayload<125> {
    int event = 0; // 0 at a start, 1 at a stop
};

// GameServiceMessageCmd, GameErrorMessageCmd
template <> struct CommandPayload<131> { QString message; };
template <> struct CommandPayload<132> { QString message; };

// AttachToWebviewCmd: the main web view and its script bridge.
template <> struct CommandPayload<127> {
    QObject* view = nullptr;
    QtExtObject* bridge = nullptr;
};

// SendChannelNameToGameCmd
template <> struct CommandPayload<128> { int channel = 1; };

// GameHookedProcessCmd
template <> struct CommandPayload<139> {
    std::string processName; // answer: the captured game's process; empty when nobody answers
};

// GetMainWindowCmd
template <> struct CommandPayload<141> {
    QWidget* mainWindow = nullptr; // answer
};

// StartAudioPacketInMainThreadCmd, StartCameraPacketInMainThreadCmd
template <> struct CommandPayload<142> { Packet* startPacket = nullptr; };
template <> struct CommandPayload<144> {
    Packet* startPacket = nullptr; // may be null
    uint64_t handshake = 0;        // the wait this request releases; 0 releases none
};
// StopCameraPacketInMainThreadCmd
template <> struct CommandPayload<145> {
    uint64_t handshake = 0; // the wait this request releases; 0 releases none
};

// GetServerIpCmd, GetReconnectCountCmd, GetPingTimeCmd, GetAverageBandWidthCmd
template <> struct CommandPayload<146> {
    uint32_t serverIp = 0; // answer: IPv4 address
};
template <> struct CommandPayload<147> {
    int reconnectCount = 0; // answer
};
template <> struct CommandPayload<148> {
    int pingTime = 0; // answer
};
template <> struct CommandPayload<149> {
    double averageBandwidth = 0; // answer, Mbit/s
};

// SendStatsCmd
template <> struct CommandPayload<150> {
    uint32_t serverIp = 0;
    int reconnectCount = 0;
    int pingTime = 0;
    double averageBandwidth = 0; // Mbit/s
    int memoryInUse = 0;         // resident KB
};

// SaveToFileCmd, StreamToAkamaiCmd, RtmpWriterUseAkamaiCmd
template <> struct CommandPayload<151> {
    bool enabled = false; // record to a file
};
template <> struct CommandPayload<152> {
    bool enabled = false; // use the CDN publishing variant
};
template <> struct CommandPayload<153> {
    bool enabled = false; // the writer uses the CDN publishing variant
};

// SetQuorvinChannelCmd
template <> struct CommandPayload<154> {
    std::string channelName;
    std::string secondText;
    uint32_t broadcastNumber = 0; // the metadata's stream identifier
};

// SetProfileLevelTypeCmd
template <> struct CommandPayload<155> {
    int level = 0; // a settings::SettingsLevelType
};

// SetUserNameFolderCmd
template <> struct CommandPayload<157> { std::string folderName; };

// AudioMixSetCmd
// AudioMixSetCmd: apply asks the mixer window's commander to reset every source to gain 1.0.
template <> struct CommandPayload<159> {
    bool autoMix = false;
    bool apply = false;
};

// AudioRecordingCaptureManagerEnableCheckCmd
template <> struct CommandPayload<161> {
    int sourceIndex = -1;            // answer
    CommandTarget* target = nullptr; // answer
};

// ShowDeviceConfigCmd: answer true when a device configuration was stored.
template <> struct CommandPayload<156> {
    bool accepted = false;
};

// AudioGrabberStartForSettingCmd
template <> struct CommandPayload<162> {
    bool flags[4] = {false, false, false, false};
    bool started = false; // answer: the grabber's capture for the mixer runs
};

// SetFrameGrabberSync
template <> struct CommandPayload<165> { bool sync = false; };

// DisplayDebugStatsCmd
template <> struct CommandPayload<167> { bool show = false; };

// DisplayDebugInfoCmd
template <> struct CommandPayload<168> { bool show = false; };

// AudioPreviewSetCmd: headphone monitoring of the mix on or off.
template <> struct CommandPayload<197> { bool enabled = false; };

// OutPutInfoCmd
template <> struct CommandPayload<169> {
    int first = 0;
    int second = 0;
    int64_t bytes = 0; // shown in MiB
    int third = 0;
};

// NotifyAudioGrabberQueueSizeCmd
template <> struct CommandPayload<170> { int queueSize = 0; };

// NotifyTotalQueueSizeCmd: the total of the pipeline's queue sizes.
template <> struct CommandPayload<173> { int totalQueueSize = 0; };

// SaveRecordingWindowCmd: the sender presets result 0 and an empty name.
template <> struct CommandPayload<177> {
    QWidget* parent = nullptr;
    int result = 0; // answer: 0 keep the recording under the name, 1 delete it
    QString name;   // answer: the name as typed
};

// SetStreamNameCmd
template <> struct CommandPayload<178> { std::string streamName; };

// RequestStreamNameCmd
template <> struct CommandPayload<179> {
    std::string streamName; // answer
    int level = 0;          // only the broadcast chain of this level answers
    int attempt = 0;
};

// NotifyVideoBitrateCmd, NotifyAudioBitrateCmd: bytes of the window x 8 / its milliseconds.
template <> struct CommandPayload<174> { int32_t kbps = 0; };
template <> struct CommandPayload<175> { int32_t kbps = 0; };

// SetStopTimePointCmd: a stop time on the program clock.
template <> struct CommandPayload<181> {
    double stopTime = 0; // ms
};

// SetStopTimePointFromSourceCmd
template <> struct CommandPayload<182> {
    double stopTimePoint = 0; // ms in the broadcast's time base
};

// FindCameraSourceCommanderCmd
template <> struct CommandPayload<183> {
    CommandTarget* cameraCommander = nullptr; // answer
};

// BroadcastStatusMessageCmd
template <> struct CommandPayload<186> {
    int status = 0;
    int textIndex = 0;
};

// DeviceStateEventCmd
template <> struct CommandPayload<189> {
    std::string path;
    int state = 0; // 0 connected or present again, 1 disconnected, 2 media changed or lost
};

// AudioDevicesChangedCmd
template <> struct CommandPayload<190> {
    bool connected = false;
    int attempt = 0;
};

// GetSettingDeviceInfoCmd, SettingDeviceAudioPresentCmd: the selected device's description.
template <> struct CommandPayload<192> {
    CaptureDeviceInfo info; // answer
};
template <> struct CommandPayload<193> {
    CaptureDeviceInfo info; // answer
    bool audioPresent = false;
};

// GetSettingDeviceFpsCmd, GetSettingDeviceResolutionCmd: the start values are what a caller
// sees when nobody answers.
template <> struct CommandPayload<194> {
    long frameDuration = 1000;
    long timeScale = 30000;
    // The duration of the frames that reach the camera stage's queue on the same time scale
    // (the device's own unless "device_rate" converts it); 0 when nobody answers.
    long queueFrameDuration = 0;
};
template <> struct CommandPayload<195> {
    long width = 0;
    long height = 0;
};

// LocalFileNameCmd: a recorder opened this file.
template <> struct CommandPayload<187> {
    Mp4FileName fileName;
    int level = 0; // a settings::SettingsLevelType
};

// RenameLocalFileCmd: the name the user gave the broadcast's recording.
template <> struct CommandPayload<188> { QString name; };

// NotifyMemoryInfoCmd
template <> struct CommandPayload<198> {
    int packetMemoryKb = 0;
    double usedKb = 0;
    double totalKb = 0;
};

// DeviceAsyncDetectNotifyCmd: a device's clock kept drifting from the program clock.
template <> struct CommandPayload<184> {
    double difference = 0.0; // ms: device-based time minus program time
};
