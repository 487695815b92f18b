/*
 * Finds a camera's device class in a fixed table and turns its family into a capture size, frame
 * rate and format name per quality level. The lookups by class share one scan that stops at the
 * first key found in the text, so the order of the rows decides when two keys occur. The family
 * number from that scan leads back into the table to the row's rule. A rule writes its outputs
 * only for a level it knows, and some rules build on the result of another.
 */
#include "capture/CertifiedCameras.h"

#include <QString>

namespace {

// A level in neither this set nor the large one makes every rule answer false.
bool isSmallLevel(settings::SettingsLevelType level) {
    return level == settings::LEVEL_MOBILE || level == settings::LEVEL_NORMAL;
}

bool isLargeLevel(settings::SettingsLevelType level) {
    return level == settings::LEVEL_MEDIUM || level == settings::LEVEL_HIGH || level == settings::LEVEL_HD ||
           level == settings::LEVEL_GAME;
}

void fill(long w, long h, double rate, const char* format, long& width, long& height, double& frameRate,
          std::string& formatName) {
    width = w;
    height = h;
    frameRate = rate;
    formatName = format;
}

// Characters outside ASCII do not survive; each becomes '?'.
std::string toAscii(const std::wstring& text) {
    // Latin-1 keeps the codes 0x80 to 0xFF, so the loop has to replace those: an e with an acute
    // accent arrives as 0xE9 and leaves as '?'.
    const QByteArray latin = QString::fromWCharArray(text.data(), qsizetype(text.size())).toLatin1();
    std::string result(latin.constData(), size_t(latin.size()));
    for (char& c : result) {
        // Where char is signed, 0xE9 would be negative and pass this test without the cast.
        if (static_cast<unsigned char>(c) > 0x7f)
            c = '?';
    }
    return result;
}

const CertifiedCamera* firstMatch(const std::string& deviceClass) {
    // The end row must be recognised before find runs, because an empty key occurs in every text
    // and would match.
    for (const CertifiedCamera* entry = certified_cams; entry->key[0] != '\0'; ++entry) {
        if (deviceClass.find(entry->key) != std::string::npos)
            return entry;
    }
    return nullptr;
}

} // namespace

// One scan stops at the empty key and the other at type 0, so the end row stays last and a new row
// needs a key, a nonzero type and a rule.
const CertifiedCamera certified_cams[] = {
    {"Matrox MXO2", "Matrox MXO2", 10, CommonRules},
    {"VendorID_1008 ProductID_36359", "HP Webcam 3100", 3, HpResolution},
    {"VendorID_1054 ProductID_16512", "Live! Cam Socialize HD (VF0610)", 5, CreativeResolution},
    {"VendorID_1118 ProductID_1885", "Microsoft LifeCam Cinema", 1, LifeCamResolution},
    {"VendorID_1133 ProductID_2081", "Logitech HD Pro Webcam C910", 2, LogitechResolution},
    {"VendorID_1452 ProductID_34055", "Built-in iSight", 7, CommonRules},
    {"VendorID_1452 ProductID_34056", "Display iSight", 9, CommonRules},
    {"VendorID_1452 ProductID_34057", "FaceTime HD Camera (Built-in)", 6, CommonRules},
    {"VendorID_1452 ProductID_34058", "FaceTime Camera (Built-in)", 8, CommonRules},
    {"VendorID_2760 ProductID_13344", "Kodak P310", 4, KodakResolution},
    {"", "", 0, nullptr},
};

int IsWebcamCertified(const std::string& deviceClass) {
    const CertifiedCamera* entry = firstMatch(deviceClass);
    return entry ? entry->type : 0;
}

int IsWebcamCertified(const std::wstring& deviceClass) {
    return IsWebcamCertified(toAscii(deviceClass));
}

void FillInCertifiedName(const std::string& deviceClass, std::string& name) {
    if (const CertifiedCamera* entry = firstMatch(deviceClass))
        name = entry->certifiedName;
}

void FillInCertifiedName(const std::wstring& deviceClass, std::string& name) {
    FillInCertifiedName(toAscii(deviceClass), name);
}

bool GetResolutionForProfile(WEBCAM_TYPE type, settings::SettingsLevelType level, long& width, long& height,
                             double& frameRate, std::string& formatName) {
    // Type 0, the answer for an unknown camera, matches no row here, so the end row's null rule is
    // not called.
    for (const CertifiedCamera* entry = certified_cams; entry->type != 0; ++entry) {
        if (entry->type == type)
            return entry->rule(level, width, height, frameRate, formatName);
    }
    return false;
}

bool CommonRules(settings::SettingsLevelType level, long& width, long& height, double& frameRate,
                 std::string& formatName) {
    if (isSmallLevel(level)) {
        fill(640, 360, 30.0, "MJPG", width, height, frameRate, formatName);
        return true;
    }
    if (isLargeLevel(level)) {
        fill(1280, 720, 30.0, "MJPG", width, height, frameRate, formatName);
        return true;
    }
    return false;
}

bool HpResolution(settings::SettingsLevelType level, long& width, long& height, double& frameRate,
                  std::string& formatName) {
    return CommonRules(level, width, height, frameRate, formatName);
}

bool CreativeResolution(settings::SettingsLevelType level, long& width, long& height, double& frameRate,
                        std::string& formatName) {
    if (!CommonRules(level, width, height, frameRate, formatName))
        return false;
    // Replaced only after the common rule succeeded, so a refused level leaves the name untouched.
    // LEVEL_HD gives 1280 x 720 at 30 in RGB24.
    formatName = "RGB24";
    return true;
}

bool LogitechResolution(settings::SettingsLevelType level, long& width, long& height, double& frameRate,
                        std::string& formatName) {
    return CreativeResolution(level, width, height, frameRate, formatName);
}

bool LifeCamResolution(settings::SettingsLevelType level, long& width, long& height, double& frameRate,
                       std::string& formatName) {
    if (!isLargeLevel(level))
        return false;
    // The rate is written as 0.0 although the answer is true, so a caller must not divide by it
    // unchecked.
    fill(1280, 720, 0.0, "MJPG", width, height, frameRate, formatName);
    return true;
}

bool KodakResolution(settings::SettingsLevelType level, long& width, long& height, double& frameRate,
                     std::string& formatName) {
    if (isSmallLevel(level)) {
        // The small size is 4:3 here, where the common rule gives 640 x 360.
        fill(640, 480, 30.0, "MJPG", width, height, frameRate, formatName);
        return true;
    }
    if (isLargeLevel(level)) {
        fill(1280, 720, 30.0, "MJPG", width, height, frameRate, formatName);
        return true;
    }
    return false;
}
