/*
 * Holds the table that ties each quality level's number to its display name, suffix and list
 * flags, and answers from it whether a level is multi-quality. The names are also keys:
 * QuorvinSettings matches the entries of its profile lists against them, so after a rewording a
 * list with the old name loses that profile. The array has LEVELS_COUNT rows, so a level added
 * without a row would leave a zero-filled one with a null name.
 */
#include "settings/LevelName.h"

#include <QtGlobal>

namespace settings {

// The names are translated where they are shown (TranslateConst); marked here for the translation tools.
const LevelName LEVELS_NAMES[LEVELS_COUNT] = {
    {QT_TRANSLATE_NOOP("TranslateConst", "Mobile Quality"), "_mobile", false, false, LEVEL_MOBILE},
    {QT_TRANSLATE_NOOP("TranslateConst", "Normal Quality"), "_normal", false, false, LEVEL_NORMAL},
    {QT_TRANSLATE_NOOP("TranslateConst", "Medium Quality"), "_med", false, true, LEVEL_MEDIUM},
    {QT_TRANSLATE_NOOP("TranslateConst", "High Quality"), "_high", false, true, LEVEL_HIGH},
    {QT_TRANSLATE_NOOP("TranslateConst", "HD Quality"), "_hd", false, true, LEVEL_HD},
    {QT_TRANSLATE_NOOP("TranslateConst", "Medium + Mobile"), "_medmob", true, false, LEVEL_MEDIUM_MOBILE},
    {QT_TRANSLATE_NOOP("TranslateConst", "High + Medium + Mobile"), "_highmedmob", true, false, LEVEL_HIGH_MEDIUM_MOBILE},
    {QT_TRANSLATE_NOOP("TranslateConst", "HD + Medium + Mobile"), "_hdmedmob", true, false, LEVEL_HD_MEDIUM_MOBILE},
    {QT_TRANSLATE_NOOP("TranslateConst", "HD + High + Medium + Mobile"), "_hdhighmedmob", true, false, LEVEL_HD_HIGH_MEDIUM_MOBILE},
    {QT_TRANSLATE_NOOP("TranslateConst", "Optimized gaming mode"), "_game", false, false, LEVEL_GAME},
    {QT_TRANSLATE_NOOP("TranslateConst", "Custom Quality"), "_custom", false, false, LEVEL_CUSTOM},
};

// Searches by the type column, not by index, so the answer does not depend on row order.
bool IsVirtualQualityLevel(int type) {
    for (const LevelName& row : LEVELS_NAMES) {
        if (row.type == type)
            return row.multi;
    }
    return false;
}

} // namespace settings
