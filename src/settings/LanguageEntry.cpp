/*
 * Holds the table of interface languages and finds a row by its id.
 */
#include "settings/LanguageEntry.h"

namespace settings {

const LanguageEntry g_language_list[] = {
    {QStringLiteral("English"), QStringLiteral("eng")},
    {QStringLiteral("Russian"), QStringLiteral("ru")},
};

const int g_language_list_size = int(sizeof(g_language_list) / sizeof(g_language_list[0]));

int LanguageNumberById(const QString& id) {
    for (int i = 0; i < g_language_list_size; ++i) {
        if (g_language_list[i].id == id)
            return i;
    }
    // Row 0 doubles as the fallback, so English must stay first.
    return 0;
}

} // namespace settings
