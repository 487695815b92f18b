/*
 * Turns the text items of the global section into typed values and back, on top of the item and
 * list calls of the base class. Encoded and scrambled items pass through small private helper
 * pairs, so their readers and writers share one form. The password can live in session memory, in
 * the keyring or in the file, and is looked for in that order. Operations that touch several items
 * hold the store's lock throughout, and as some of them call each other under it, that lock has to
 * be re-entrant. Setters change the store in memory; just UseKeyring and the adding or removing of
 * a crashed camera call Save themselves.
 */
#include "settings/GlobalSettings.h"

#include "settings/Base64.h"

#include "Control/DebugLog.h"

#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <sstream>
#include <utility>

namespace settings {

const char* const GlobalSettings::rtmp_server = "cnRtcDovL3B1Ymxpc2gubWFyZW5kb3dsZS5jb20vbGl2ZQ==";
const char* const GlobalSettings::rtmp_server_debug = "cnRtcDovL3B1Ymxpc2gtdGVzdC5tYXJlbmRvd2xlLmNvbS9saXZl";
const char* const GlobalSettings::rtmp_server_local_2 = "cnRtcDovLzEyNy4wLjAuMS9saXZl";
const char* const GlobalSettings::rtmp_server_local_25 = "cnRtcDovLzEyNy4wLjAuMToxOTM2L2xpdmU=";

namespace {

// Ties a position in the hot key vector to its settings item. Positions 4 to 7, 14 and 15 have no
// item: they are read as default-built entries and ignored on writing. The positions must stay
// ascending and below SHORTCUTS_COUNT, since reading indexes with them unchecked and writing stops
// at the first one that is out of range.
constexpr std::array<std::pair<int, const char*>, 10> kShortcutItems = {{
    {0, "SH_RECORD"},
    {1, "SH_STOP"},
    {2, "SH_ZOOMIN"},
    {3, "SH_ZOOMOUT"},
    {8, "SH_DESKTOP"},
    {9, "SH_DESKTOP_WEB"},
    {10, "SH_DESKTOP_WEB_3D"},
    {11, "SH_WEBCAM_ONLY"},
    {12, "SH_MINIMIZE"},
    {13, "SH_GREENBRACKETS"},
}};

// These two extremes mark a hot key whose current part is not set. ReadShKey starts from them and
// replaces them by the defaults, so neither can be stored as a real value.
constexpr int32_t kNoKeyCode = std::numeric_limits<int32_t>::min();
constexpr uint32_t kNoModifiers = std::numeric_limits<uint32_t>::max();

// Sizes the string for the largest possible result, then cuts it to the count Decode reports. A
// code of 8 characters gets room for 6 bytes, and padding makes the final length smaller.
std::string Decoded(const char* code) {
    std::string text;
    const std::string_view view(code);
    text.resize(Base64::GetDataLength(view.size()));
    text.resize(Base64::Decode(view, reinterpret_cast<unsigned char*>(text.data()), text.size()));
    return text;
}

std::vector<std::string> SplitAtSpaces(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Runs of spaces yield no empty parts: "5  7" gives "5" and "7", and an empty text gives no
    // parts. At the last part end equals the text's size, so start moves past it and the loop
    // ends.
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

int32_t SignedPart(const std::string& part) {
    return static_cast<int32_t>(XmlValue(part).ToInt(0));
}

uint32_t UnsignedPart(const std::string& part) {
    return static_cast<uint32_t>(XmlValue(part).ToUInt(0));
}

} // namespace

std::string GlobalSettings::DecodedItem(const std::string& key) {
    std::string text;
    Base64Decode(GetItemContent(key), text);
    return text;
}

void GlobalSettings::EncodedItem(const std::string& key, const std::string& text) {
    std::string code;
    Base64Encode(text, code);
    SetItemContent(key, code);
}

// A value that fails its check comes back empty, so a caller cannot tell a damaged item from a
// stored empty text.
std::string GlobalSettings::ScrambledItem(const std::string& key) {
    std::string text;
    Base64Decrypt(GetItemContent(key), text);
    return text;
}

void GlobalSettings::SetScrambledItem(const std::string& key, const std::string& text) {
    std::string code;
    Base64Encrypt(text, code);
    SetItemContent(key, code);
}

std::string GlobalSettings::User_name() {
    return ScrambledItem("user_name");
}

void GlobalSettings::User_name(const std::string& name) {
    SetScrambledItem("user_name", name);
}

std::string GlobalSettings::Password() {
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    // The flag decides, not the text, so an empty session password also hides the stored one.
    if (m_holdsSessionPassword)
        return m_sessionPassword;
    // Answers from the copy in memory, so reading the password does not ask the keyring again. The
    // file's item is not looked at while a keyring is in use.
    if (m_keyring)
        return m_keyringPassword;
    return ScrambledItem("password");
}

void GlobalSettings::Password(const std::string& password) {
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    // The session password is dropped first; otherwise Password() would go on returning it instead
    // of the one just set.
    m_holdsSessionPassword = false;
    m_sessionPassword.clear();
    if (m_keyring) {
        if (m_keyring->store(fileName(), password)) {
            // The copy changes only after the keyring has taken the password, so both hold the
            // same text.
            m_keyringPassword = password;
            SetItemContent("password", "");
            return;
        }
        DebugLog("settings: the keyring did not take the password; it is kept in the owner-only settings file");
        // From here on the file is the password's home. If the keyring stayed set, Password()
        // would keep answering with the old copy and never reach the item written below.
        m_keyring.reset();
        m_keyringPassword.clear();
    }
    SetScrambledItem("password", password);
}

void GlobalSettings::RefuseNonsense() {
    struct Bounded {
        const char* key;
        int defaultValue;
        int least;
    };
    // The last number is the least value accepted: a "0" is replaced by 20000 for "tcp_time_out"
    // but is valid for "reconnect_count".
    static constexpr Bounded kBounded[] = {{"tcp_time_out", 20000, 1}, {"reconnect_count", 0, 0}};
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    for (const Bounded& item : kBounded) {
        std::string text;
        // A missing item is left missing; only text that is present gets judged.
        if (!GetItemContent(text, item.key))
            continue;
        const XmlValue value(text);
        // Both tests are needed: unreadable text falls back to 0 in ToInt, which would pass as a
        // valid "reconnect_count".
        if (value.ReadsAsInt() && value.ToInt(0) >= item.least)
            continue;
        DebugLog("settings: %s \"%s\" is not a number of at least %d; the default %d is used", item.key,
                 text.substr(0, 40), item.least, item.defaultValue);
        SetItemValue(item.key, XmlValue(item.defaultValue));
    }
}

bool GlobalSettings::UseKeyring(std::unique_ptr<Keyring> keyring) {
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    // A null keyring is handled like one that does not answer, so callers may pass either.
    const std::optional<std::string> held = keyring ? keyring->lookup(fileName()) : std::nullopt;
    if (!held) {
        DebugLog("settings: no keyring answers; the remembered password is kept scrambled in the owner-only "
                 "settings file");
        return false;
    }
    // Reads the item directly, because Password() could return the session password, which must
    // not end up in the keyring. A password found here wins over the one the keyring already
    // holds.
    const std::string inFile = ScrambledItem("password");
    if (!inFile.empty()) {
        // The keyring must have the password before the item is emptied. If storing fails, the
        // file still holds the only copy and stays in use.
        if (!keyring->store(fileName(), inFile)) {
            DebugLog("settings: the keyring did not take the stored password; it stays in the settings file");
            return false;
        }
        SetItemContent("password", "");
        Save();
        DebugLog("settings: the stored password moved into the keyring");
        m_keyringPassword = inFile;
    } else {
        m_keyringPassword = *held;
    }
    // Set last, so the early returns above leave the class working from the file, and the keyring
    // they were given is destroyed with the parameter.
    m_keyring = std::move(keyring);
    DebugLog("settings: the remembered password is kept in the keyring");
    return true;
}

void GlobalSettings::SessionPassword(const std::string& password) {
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    m_holdsSessionPassword = true;
    m_sessionPassword = password;
}

bool GlobalSettings::HoldsSessionPassword() {
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    return m_holdsSessionPassword;
}

std::string GlobalSettings::CdnPassword() {
    return ScrambledItem("prodP");
}

void GlobalSettings::CdnPassword(const std::string& password) {
    SetScrambledItem("prodP", password);
}

std::string GlobalSettings::VideoSaveFolder() {
    return DecodedItem("video_save_folder");
}

void GlobalSettings::VideoSaveFolder(const std::string& folder) {
    EncodedItem("video_save_folder", folder);
}

std::string GlobalSettings::EffectBackGroundImagePath() {
    return DecodedItem("effect_background_image_path");
}

void GlobalSettings::EffectBackGroundImagePath(const std::string& path) {
    EncodedItem("effect_background_image_path", path);
}

// The item holds hundred-thousandths: a stored 75000 reads as 0.75.
double GlobalSettings::Audio_volume() {
    return static_cast<double>(GetItemValue("AudioVolume").ToFloat(0)) / 100000.0;
}

void GlobalSettings::Audio_volume(double volume) {
    // Adding a half before truncating rounds a positive volume to the nearest step: 0.75 becomes
    // 75000.5 and then 75000.
    const double scaled = std::trunc(volume * 100000.0 + 0.5);
    // A volume that does not fit the stored integer is kept at the nearest end rather than wrapped.
    int64_t stored = 0;
    // The limits lie a little inside the 64-bit range, which ends near 9.22e18, so the cast only
    // sees numbers that fit. An infinite or NaN volume keeps the 0 set above.
    if (std::isfinite(scaled))
        stored = scaled >= 9.0e18 ? INT64_MAX : scaled <= -9.0e18 ? INT64_MIN : static_cast<int64_t>(scaled);
    XmlValue text;
    text.FromInt(stored);
    SetItemContent("AudioVolume", text.text());
}

std::string GlobalSettings::LanguageId() {
    return GetItemContentOrDefault("language_id", "eng");
}

std::string GlobalSettings::CurrentCaptureDeviceId() {
    return GetItemContent("capture_device");
}

bool GlobalSettings::SourceLog() {
    return GetItemValue("source_log").ToBool(false);
}

std::string GlobalSettings::TsUrlString() {
    return GetItemContentOrDefault("TsUrlString", "");
}

int GlobalSettings::UseVsoftMp4() {
    return static_cast<int>(GetItemValue("UseVsoftMp4").ToInt(0));
}

int GlobalSettings::CountEncoderThreads() {
    return static_cast<int>(GetItemValue("count_encoder_threads").ToInt(0));
}

void GlobalSettings::DeviceRate(bool enabled) {
    SetItemValue("device_rate", XmlValue(enabled));
}

void GlobalSettings::Audio_master_vol(bool enabled) {
    SetItemValue("AudioMasterVolume", XmlValue(enabled));
}

void GlobalSettings::StartCaptureSecondMonitor(bool enabled) {
    SetItemValue("start_capture_2nd_mon", XmlValue(enabled));
}

void GlobalSettings::Autolive(bool enabled) {
    SetItemValue("autolive", XmlValue(enabled));
}

void GlobalSettings::NoAudioWarning(bool enabled) {
    SetItemValue("NoAudioWarning", XmlValue(enabled));
}

std::string GlobalSettings::RtmpServer() {
    return Decoded(rtmp_server);
}

std::string GlobalSettings::RtmpServerDebug() {
    return Decoded(rtmp_server_debug);
}

std::string GlobalSettings::RtmpServerLocal() {
    // Read at each call, so a changed setting takes effect with the next request for the address.
    const bool testServer = GetItemValue("publish_to_test_server").ToBool(false);
    return Decoded(testServer ? rtmp_server_local_25 : rtmp_server_local_2);
}

void GlobalSettings::GetMultiQualityList(const std::string& listName, std::vector<std::string>& names) {
    names = GetValuesList(listName, "quality");
}

// Reading can also write: ReadShKey converts items in an older form as it meets them, so this is
// not a pure query.
std::vector<ShortCutParameters> GlobalSettings::Shortcuts() {
    std::vector<ShortCutParameters> keys(SHORTCUTS_COUNT);
    for (const auto& [index, item] : kShortcutItems)
        keys[size_t(index)] = ReadShKey(item);
    return keys;
}

void GlobalSettings::Shortcuts(const std::vector<ShortCutParameters>& keys) {
    for (const auto& [index, item] : kShortcutItems) {
        // Items before this one are already written and the rest keep their old text. With 10 keys
        // given, positions 0 to 3, 8 and 9 are stored and writing stops at "SH_DESKTOP_WEB_3D".
        if (size_t(index) >= keys.size()) {
            DebugLog("GlobalSettings: %d hot keys given, %s and later not stored", int(keys.size()), item);
            return;
        }
        WriteShKey(item, keys[size_t(index)]);
    }
}

// Understands three stored forms, told apart by the number of parts. Four parts are the current
// key and modifiers, then the default key and modifiers; two parts are the defaults alone; one
// part is the default key, with its modifiers in a separate item. With any other count nothing is
// taken from the text and the defaults of ShortCutParameters apply.
ShortCutParameters GlobalSettings::ReadShKey(const std::string& item) {
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    ShortCutParameters key;
    key.keyCode = kNoKeyCode;
    key.modifiers = kNoModifiers;
    const std::string text = GetItemContent(item);
    const std::vector<std::string> parts = SplitAtSpaces(text);
    bool rewrite = false;
    if (parts.size() == 4) {
        key.keyCode = SignedPart(parts[0]);
        key.modifiers = UnsignedPart(parts[1]);
        key.defaultKeyCode = SignedPart(parts[2]);
        key.defaultModifiers = UnsignedPart(parts[3]);
    } else if (parts.size() == 2) {
        key.defaultKeyCode = SignedPart(parts[0]);
        key.defaultModifiers = UnsignedPart(parts[1]);
        // The older forms are written back as four parts: "65 2" becomes "65 2 65 2".
        rewrite = true;
    } else if (parts.size() == 1) {
        key.defaultKeyCode = static_cast<int32_t>(XmlValue(text).ToInt(0));
        // The "_mod" item matters only in this form. It is not removed, but after the rewrite the
        // four-part text is used and it is no longer consulted.
        key.defaultModifiers = static_cast<uint32_t>(GetItemValue(item + "_mod").ToUInt(0));
        rewrite = true;
    }
    // Must follow the parsing, as the defaults are known only then. It also covers a four-part
    // text that holds the marker itself.
    if (key.keyCode == kNoKeyCode)
        key.keyCode = key.defaultKeyCode;
    if (key.modifiers == kNoModifiers)
        key.modifiers = key.defaultModifiers;
    // Done after the markers are replaced, so they never reach the stored text.
    if (rewrite)
        WriteShKey(item, key);
    return key;
}

void GlobalSettings::WriteShKey(const std::string& item, const ShortCutParameters& key) {
    std::ostringstream text;
    // The order and the single spaces are what ReadShKey expects of the four-part form; change
    // both together.
    text << key.keyCode << ' ' << key.modifiers << ' ' << key.defaultKeyCode << ' ' << key.defaultModifiers;
    SetItemContent(item, text.str());
}

void GlobalSettings::GetCameraCrashList(std::vector<std::string>& ids, std::vector<std::string>& names) {
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    ids = GetValuesList("camera_crash_id", "id");
    names = GetValuesList("camera_crash_name", "name");
    if (ids.size() != names.size()) {
        // Readers pair the lists by position; keep that pairing valid for every id.
        DebugLog("GlobalSettings: crashed-camera lists differ in length (%d ids, %d names)", int(ids.size()),
                 int(names.size()));
        // Surplus names are cut and missing ones become empty: 3 ids with 2 names give an empty
        // third name. Only the returned copy is evened out; the stored lists follow when they are
        // next written.
        names.resize(ids.size());
    }
}

void GlobalSettings::SetCameraCrashList(const std::vector<std::string>& ids,
                                        const std::vector<std::string>& names) {
    // One lock around both writes, so a reader that takes it cannot pair new ids with old names.
    // The lengths are stored as given and not compared here.
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    SetValuesList("camera_crash_id", "id", ids);
    SetValuesList("camera_crash_name", "name", names);
}

bool GlobalSettings::CameraWasCrashed(const std::string& id) {
    for (const std::string& crashed : GetValuesList("camera_crash_id", "id")) {
        if (crashed == id)
            return true;
    }
    return false;
}

void GlobalSettings::CameraCrashAdd(const std::string& id, const std::string& name) {
    // Held over the read, the change and the save, so two threads adding cameras cannot overwrite
    // each other's entry. The calls below take the same lock again.
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    std::vector<std::string> ids;
    std::vector<std::string> names;
    GetCameraCrashList(ids, names);
    // No search for the id comes first: adding one that is already listed makes a second entry.
    ids.push_back(id);
    names.push_back(name);
    SetCameraCrashList(ids, names);
    Save();
}

void GlobalSettings::CameraCrashRemove(const std::string& id) {
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    std::vector<std::string> ids;
    std::vector<std::string> names;
    GetCameraCrashList(ids, names);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] != id)
            continue;
        ids.erase(ids.begin() + long(i));
        // The same position is erased from both lists, which GetCameraCrashList has made equally
        // long.
        names.erase(names.begin() + long(i));
        SetCameraCrashList(ids, names);
        Save();
        // Returns after the first match, so a second entry with the same id stays. An unknown id
        // changes nothing and saves nothing.
        return;
    }
}

// The values kept for a device, this one and the two audio channels, sit in one "cam" entry of
// "cam_settings", found by its "id".
std::string GlobalSettings::CaptureDeviceSettings(const std::string& id) {
    return GetValue("cam_settings", "cam", "id", id, "config");
}

void GlobalSettings::CaptureDeviceSettings(const std::string& id, const std::string& config) {
    SetValue("cam_settings", "cam", "id", id, "config", config);
}

void GlobalSettings::GetSDIChannels(const std::string& id, int& left, int& right) {
    // Both channels are read under one lock, so they belong to the same SetSDIChannels call.
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    left = static_cast<int>(XmlValue(GetValue("cam_settings", "cam", "id", id, "sdi_audio_left")).ToInt(0));
    right = static_cast<int>(XmlValue(GetValue("cam_settings", "cam", "id", id, "sdi_audio_right")).ToInt(0));
}

void GlobalSettings::SetSDIChannels(const std::string& id, int left, int right) {
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    SetValue("cam_settings", "cam", "id", id, "sdi_audio_left", XmlValue(left).text());
    SetValue("cam_settings", "cam", "id", id, "sdi_audio_right", XmlValue(right).text());
}

void GlobalSettings::EMFileList(std::vector<std::string>& files) {
    files = GetValuesList("EMEffectFileList", "name");
}

std::vector<std::string> GlobalSettings::EMEffectNamesList() {
    return GetValuesList("EffectList", "effect/name");
}

// Finds the effect by name, then follows groupPath below it to the surface list; the callback
// copies what it is handed, so the result stays valid when the document changes later. An effect
// that is not found gives an empty list.
std::vector<EffectSurface> GlobalSettings::EMSurfaceList(const std::string& effectName,
                                                         const std::string& groupPath) {
    std::vector<EffectSurface> surfaces;
    const auto number = [](pugi::xml_node node, const char* child) {
        // In pugixml a missing child reads as empty text, so an absent coordinate becomes 0 rather
        // than an error.
        return static_cast<int>(XmlValue(node.child(child).text().get()).ToInt(0));
    };
    GetValue2("EffectList", "effect", "name", effectName, groupPath + "/surfacesList", "surface",
              [&](pugi::xml_node node) {
                  EffectSurface surface;
                  surface.id = node.child("id").text().get();
                  surface.name = node.child("name").text().get();
                  surface.type = node.child("type").text().get();
                  surface.X1 = number(node, "X1");
                  surface.X2 = number(node, "X2");
                  surface.X3 = number(node, "X3");
                  surface.X4 = number(node, "X4");
                  surface.Y1 = number(node, "Y1");
                  surface.Y2 = number(node, "Y2");
                  surface.Y3 = number(node, "Y3");
                  surface.Y4 = number(node, "Y4");
                  surface.Z1 = number(node, "Z1");
                  surface.Z2 = number(node, "Z2");
                  surface.Z3 = number(node, "Z3");
                  surface.Z4 = number(node, "Z4");
                  surfaces.push_back(surface);
              });
    return surfaces;
}

// Takes the same path as EMSurfaceList, narrowed to the surface with the given id, and edits the
// document in place. The coordinates are not touched.
void GlobalSettings::EMSurfaceSource(const std::string& effectName, const std::string& groupPath,
                                     const std::string& surfaceId, const std::string& name,
                                     const std::string& type) {
    GetValue2("EffectList", "effect", "name", effectName, groupPath + "/surfacesList", "surface", "id",
              surfaceId, [&](pugi::xml_node surface) {
                  pugi::xml_node text;
                  // Only a value node that is found is overwritten. A surface without one keeps
                  // its state, and nothing is created for it.
                  if (XMLManager::FindNodeValue(surface, "name", text))
                      text.set_value(name.c_str());
                  if (XMLManager::FindNodeValue(surface, "type", text))
                      text.set_value(type.c_str());
              });
}

} // namespace settings
