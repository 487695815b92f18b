/*
 * Holds the translator in an atomic pointer and loads it once per lookup, so a change made
 * meanwhile cannot turn the pointer null after the test. A null text gives an empty string.
 */
#include "settings/TranslateConst.h"

#include <QTranslator>

#include <atomic>

namespace settings {

namespace {

std::atomic<const QTranslator*> g_translator{nullptr};

} // namespace

QString TranslateConst::translation(const char* text) {
    if (!text)
        return {};
    if (const QTranslator* translator = g_translator.load()) {
        const QString translated = translator->translate("TranslateConst", text);
        if (!translated.isEmpty())
            return translated;
    }
    return QString::fromUtf8(text);
}

void TranslateConst::setTranslator(const QTranslator* translator) {
    g_translator = translator;
}

} // namespace settings
