#pragma once

#include "settings/SettingsLevelType.h"

#include <string>

// The web cameras the product is certified with. A camera is recognised by a key that occurs
// byte for byte in its device class ("VendorID_<decimal> ProductID_<decimal>" on this system); the
// first matching entry wins. Each family has a rule that picks its capture size per quality level.

// A certified camera family, 1 to 10; 0 is no certified camera.
using WEBCAM_TYPE = int;

using CameraResolutionRule = bool (*)(settings::SettingsLevelType level, long& width, long& height,
                                      double& frameRate, std::string& formatName);

struct CertifiedCamera {
    const char* key;
    const char* certifiedName;
    WEBCAM_TYPE type;
    CameraResolutionRule rule;
};

// The table, ended by an entry with an empty key, an empty name, type 0 and no rule.
extern const CertifiedCamera certified_cams[];

// The family of the first entry whose key occurs in the text; 0 when none does.
int IsWebcamCertified(const std::string& deviceClass);
int IsWebcamCertified(const std::wstring& deviceClass);
// Replaces `name` with the certified name of the first matching entry; leaves it otherwise.
void FillInCertifiedName(const std::string& deviceClass, std::string& name);
void FillInCertifiedName(const std::wstring& deviceClass, std::string& name);
// The rule of the first entry of the family; false (outputs untouched) when none has it.
bool GetResolutionForProfile(WEBCAM_TYPE type, settings::SettingsLevelType level, long& width, long& height,
                             double& frameRate, std::string& formatName);

// The rules: true with the four outputs filled, or false with them untouched.
bool CommonRules(settings::SettingsLevelType level, long& width, long& height, double& frameRate,
                 std::string& formatName);
bool HpResolution(settings::SettingsLevelType level, long& width, long& height, double& frameRate,
                  std::string& formatName);
bool CreativeResolution(settings::SettingsLevelType level, long& width, long& height, double& frameRate,
                        std::string& formatName);
bool LogitechResolution(settings::SettingsLevelType level, long& width, long& height, double& frameRate,
                        std::string& formatName);
bool LifeCamResolution(settings::SettingsLevelType level, long& width, long& height, double& frameRate,
                       std::string& formatName);
bool KodakResolution(settings::SettingsLevelType level, long& width, long& height, double& frameRate,
                     std::string& formatName);
