#include "settings/LevelName.h"

namespace settings {

const LevelName LEVELS_NAMES[LEVELS_COUNT] = {
    {"Mobile Quality", "_mobile", false, false, LEVEL_MOBILE},
    {"Normal Quality", "_normal", false, false, LEVEL_NORMAL},
    {"Medium Quality", "_med", false, true, LEVEL_MEDIUM},
    {"High Quality", "_high", false, true, LEVEL_HIGH},
    {"HD Quality", "_hd", false, true, LEVEL_HD},
    {"Medium + Mobile", "_medmob", true, false, LEVEL_MEDIUM_MOBILE},
    {"High + Medium + Mobile", "_highmedmob", true, false, LEVEL_HIGH_MEDIUM_MOBILE},
    {"HD + Medium + Mobile", "_hdmedmob", true, false, LEVEL_HD_MEDIUM_MOBILE},
    {"HD + High + Medium + Mobile", "_hdhighmedmob", true, false, LEVEL_HD_HIGH_MEDIUM_MOBILE},
    {"Optimized gaming mode", "_game", false, false, LEVEL_GAME},
    {"Custom Quality", "_custom", false, false, LEVEL_CUSTOM},
};

bool IsVirtualQualityLevel(int type) {
    for (const LevelName& row : LEVELS_NAMES) {
        if (row.type == type)
            return row.multi;
    }
    return false;
}

} // namespace settings
