#pragma once

#include <QString>

class QTranslator;

namespace settings {

// Translation of texts that live in static tables (the level names), in the context
// "TranslateConst". The translator is the application's; until one is set, and for a text it does
// not know, the text itself is returned.
class TranslateConst {
public:
    static QString translation(const char* text);
    // The translator is borrowed; pass nullptr before destroying it.
    static void setTranslator(const QTranslator* translator);
};

} // namespace settings
