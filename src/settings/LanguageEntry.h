#pragma once

#include <QString>

namespace settings {

// The user-interface languages offered by the preferences, in list order.
struct LanguageEntry {
    QString name;
    QString id;
};

extern const LanguageEntry g_language_list[];
extern const int g_language_list_size;

// Position of the language with this id (case matters); 0, English, for an unknown id.
int LanguageNumberById(const QString& id);

} // namespace settings
