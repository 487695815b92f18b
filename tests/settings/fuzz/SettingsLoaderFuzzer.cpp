// libFuzzer target: a settings file as it comes from disk, loaded through a section object, read and
// changed. What a save would write must always parse again. (The file write
// itself is left to the unit tests: its flush to disk would make every run slow.)
#include "settings/GlobalSettings.h"

#include <pugixml.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace settings;

namespace {

std::string Folder() {
    static std::string folder = [] {
        char pattern[] = "/tmp/settings-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made)
            std::abort();
        return std::string(made) + "/";
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = Folder() + "ostrivane_global.xml";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), long(size));

    static GlobalSettings global;
    static bool initialised = false;
    if (!initialised) {
        global.Init(file, "global");
        initialised = true;
    }
    global.ReLoad();
    const std::string firstBytes(reinterpret_cast<const char*>(data), std::min<size_t>(size, 24));
    global.GetItemValue("savetofile", true);
    global.GetItemValue("tcp_time_out", 20000);
    global.GetItemValue("color_luma_factor", 1.0);
    global.Shortcuts();
    global.User_name();
    global.Password(firstBytes);
    global.CaptureDeviceSettings(firstBytes);
    global.CaptureDeviceSettings(firstBytes, "T:x=1");
    std::vector<std::string> ids, names;
    global.GetCameraCrashList(ids, names);
    global.CameraCrashRemove(firstBytes);
    global.EMSurfaceList(firstBytes, "g");
    global.SetItemContent("value", firstBytes);

    const XmlDocumentHandle doc = SettingsBase::m_xmlmanager.Load(file, "global", false);
    const std::string saved = XMLManager::Serialize(*doc);
    pugi::xml_document reloaded;
    if (!reloaded.load_string(saved.c_str(), pugi::parse_default | pugi::parse_comments))
        std::abort();
    std::remove((file + ".broken").c_str());
    return 0;
}
