/*
 * Converts a setting's text to and from typed values through string streams. Both directions use
 * the classic locale, so the user's regional settings cannot add digit grouping or change the
 * decimal point.
 */
#include "settings/XmlValue.h"

#include <algorithm>
#include <array>
#include <locale>
#include <sstream>
#include <string_view>

namespace settings {

namespace {

constexpr std::array<std::string_view, 7> kTrueWords = {"1", "TRUE", "YES", "True", "Yes", "true", "yes"};
constexpr std::array<std::string_view, 7> kFalseWords = {"0", "FALSE", "NO", "False", "No", "false", "no"};

// Leading blanks are skipped and text after the value is ignored, so "25 fps" reads as 25.
template <typename T> bool Extract(const std::string& text, T& value) {
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    stream >> value;
    return !stream.fail() && !stream.bad();
}

template <typename T> std::string Insert(const T& value) {
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}

} // namespace

void XmlValue::FromBool(bool value) {
    m_text = value ? "true" : "false";
}

void XmlValue::FromInt(int64_t value) {
    m_text = Insert(value);
}

void XmlValue::FromUInt(uint64_t value) {
    m_text = Insert(value);
}

void XmlValue::FromFloat(long double value) {
    // The stream's default precision keeps six significant digits: 3.14159265 is stored as
    // 3.14159.
    m_text = Insert(value);
}

bool XmlValue::ToBool(bool fallback) const {
    std::string word;
    // Fails on empty or blank text.
    if (!Extract(m_text, word))
        return fallback;
    if (std::find(kTrueWords.begin(), kTrueWords.end(), word) != kTrueWords.end())
        return true;
    if (std::find(kFalseWords.begin(), kFalseWords.end(), word) != kFalseWords.end())
        return false;
    return fallback;
}

int64_t XmlValue::ToInt(int64_t fallback) const {
    // The 32-bit type sets the accepted range: "3000000000" fails extraction and yields the
    // fallback, though ToUInt reads it.
    int32_t value = 0;
    return Extract(m_text, value) ? value : fallback;
}

uint64_t XmlValue::ToUInt(uint64_t fallback) const {
    uint32_t value = 0;
    return Extract(m_text, value) ? value : fallback;
}

long double XmlValue::ToFloat(long double fallback) const {
    long double value = 0;
    return Extract(m_text, value) ? value : fallback;
}

} // namespace settings
