#pragma once

#include <cstdint>
#include <string>

namespace settings {

// The text of one setting and its conversions. Readers never fail: a text they cannot read gives
// the caller's fallback. Numbers are written and read in the classic locale.
class XmlValue {
public:
    XmlValue() = default;
    XmlValue(const std::string& text) : m_text(text) {}
    XmlValue(const char* text) : m_text(text ? text : "") {}
    XmlValue(bool value) { FromBool(value); }
    XmlValue(int value) { FromInt(value); }
    XmlValue(unsigned int value) { FromUInt(value); }

    const std::string& text() const { return m_text; }

    void FromBool(bool value);
    void FromInt(int64_t value);
    void FromUInt(uint64_t value);
    void FromFloat(long double value);

    // The first word of the text against the fixed true and false words (letter case matters).
    bool ToBool(bool fallback) const;
    // A signed 32-bit number read from the start of the text, widened; the fallback when there is
    // none or it does not fit.
    int64_t ToInt(int64_t fallback) const;
    uint64_t ToUInt(uint64_t fallback) const;
    long double ToFloat(long double fallback) const;
    // Whether ToInt / ToFloat find a number at all (and not only their fallback).
    bool ReadsAsInt() const { return ToInt(0) == ToInt(1); }
    bool ReadsAsFloat() const { return ToFloat(0.0L) == ToFloat(1.0L); }

private:
    std::string m_text;
};

} // namespace settings
