#pragma once

#include "settings/EffectSurface.h"
#include "settings/Keyring.h"
#include "settings/SettingsBase.h"
#include "settings/ShortCutParameters.h"

#include <memory>
#include <string>
#include <vector>

namespace settings {

// Section "global" of "ostrivane_global.xml": every preference that does not depend on the quality
// level. Most items are read by their users through the typed reads of SettingsBase; this class
// adds the items kept in a special form (scrambled, Base64, scaled), hot keys, the crashed-camera
// lists, per-device configurations, effect lists and the built-in publishing endpoints.
//
// Nothing here saves the file except the crash-list changes; the settings root saves the rest.
// The user name and the password are never logged.
class GlobalSettings : public SettingsBase {
public:
    // Publishing endpoints, each in the program's Base64 form.
    static const char* const rtmp_server;
    static const char* const rtmp_server_debug;
    static const char* const rtmp_server_local_2;
    static const char* const rtmp_server_local_25;

    static constexpr int SHORTCUTS_COUNT = 16;

    ~GlobalSettings() override = default;

    std::string User_name();
    void User_name(const std::string& name);
    // The password for publishing and signing in: the session one while held, else the stored one.
    std::string Password();
    // Stores the password (and drops a session one): in the keyring when one answers, the file's
    // "password" item then staying empty; else scrambled in the owner-only file.
    void Password(const std::string& password);
    // Keeps the remembered password in `keyring` from now on, when it answers: a password still in
    // the file moves into it once and the item is emptied and saved. With no keyring, or one that
    // does not answer, the scrambled item stays in use. Logs which, once. Answers whether the
    // keyring is in use.
    bool UseKeyring(std::unique_ptr<Keyring> keyring);
    // Numbers whose stored text is no number or out of their range ("tcp_time_out" below 1,
    // "reconnect_count" below 0) are replaced by their default, each with a log line; run at load.
    void RefuseNonsense();
    // Holds a password for this run alone, in memory; the stored item is left as it is, so a save
    // never writes it.
    void SessionPassword(const std::string& password);
    bool HoldsSessionPassword();
    // The CDN account's password ("prodP"), scrambled as the password is.
    std::string CdnPassword();
    void CdnPassword(const std::string& password);
    std::string VideoSaveFolder();
    void VideoSaveFolder(const std::string& folder);
    std::string EffectBackGroundImagePath();
    void EffectBackGroundImagePath(const std::string& path);
    double Audio_volume();
    void Audio_volume(double volume);

    std::string LanguageId();
    std::string CurrentCaptureDeviceId();
    bool SourceLog();
    std::string TsUrlString();
    int UseVsoftMp4();
    int CountEncoderThreads();
    void DeviceRate(bool enabled);
    void Audio_master_vol(bool enabled);
    void StartCaptureSecondMonitor(bool enabled);
    void Autolive(bool enabled);
    void NoAudioWarning(bool enabled);

    std::string RtmpServer();
    std::string RtmpServerDebug();
    std::string RtmpServerLocal();

    void GetMultiQualityList(const std::string& listName, std::vector<std::string>& names);

    std::vector<ShortCutParameters> Shortcuts();
    void Shortcuts(const std::vector<ShortCutParameters>& keys);
    ShortCutParameters ReadShKey(const std::string& item);
    void WriteShKey(const std::string& item, const ShortCutParameters& key);

    // The two lists are kept in step: position i of both is one camera.
    void GetCameraCrashList(std::vector<std::string>& ids, std::vector<std::string>& names);
    void SetCameraCrashList(const std::vector<std::string>& ids, const std::vector<std::string>& names);
    bool CameraWasCrashed(const std::string& id);
    void CameraCrashAdd(const std::string& id, const std::string& name);
    void CameraCrashRemove(const std::string& id);

    std::string CaptureDeviceSettings(const std::string& id);
    void CaptureDeviceSettings(const std::string& id, const std::string& config);
    void GetSDIChannels(const std::string& id, int& left, int& right);
    void SetSDIChannels(const std::string& id, int left, int right);

    void EMFileList(std::vector<std::string>& files);
    std::vector<std::string> EMEffectNamesList();
    std::vector<EffectSurface> EMSurfaceList(const std::string& effectName, const std::string& groupPath);
    void EMSurfaceSource(const std::string& effectName, const std::string& groupPath,
                         const std::string& surfaceId, const std::string& name, const std::string& type);

private:
    std::string DecodedItem(const std::string& key);
    void EncodedItem(const std::string& key, const std::string& text);
    std::string ScrambledItem(const std::string& key);
    void SetScrambledItem(const std::string& key, const std::string& text);

    bool m_holdsSessionPassword = false; // under the store's lock
    std::string m_sessionPassword;
    std::unique_ptr<Keyring> m_keyring;  // set once, on the GUI thread, before any sign-in
    std::string m_keyringPassword;       // what the keyring holds, read once; under the store's lock
};

} // namespace settings
