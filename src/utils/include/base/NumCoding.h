#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Decimal number text of the stored device formats: unsigned, no sign, no spaces.
namespace base {

// A text that does not hold what its reader expects.
class CParseError : public std::runtime_error {
public:
    explicit CParseError(const std::string& what);
};

// A text that ends before its reader found what it needs.
class CUnexpectedEndOfBuffer : public CParseError {
public:
    explicit CUnexpectedEndOfBuffer(const std::string& what);
};

// Appends the decimal digits of `number` (0 or more; a negative one appends nothing), with leading
// zeros up to `minDigits`. Zero appends `minDigits` zeros.
template <typename Number> void AppendDecimalUnsignedNum(std::string& text, Number number, int minDigits) {
    if (number < 0)
        return;
    char digits[24];
    int count = 0;
    for (Number rest = number; rest > 0; rest /= 10)
        digits[count++] = char('0' + int(rest % 10));
    for (int pad = count; pad < minDigits; ++pad)
        text.push_back('0');
    while (count > 0)
        text.push_back(digits[--count]);
}

// Reads [begin, end) as an unsigned decimal of at most 2147483647 into `number`. Throws
// CUnexpectedEndOfBuffer for an empty range and CParseError for anything but digits or a value
// past the maximum; `number` is left as it was then.
template <typename Iterator, typename Number>
void ReadAsciiDecimalNumber(Iterator begin, Iterator end, Number& number) {
    if (begin == end)
        throw CUnexpectedEndOfBuffer("number string is empty");
    int64_t value = 0;
    for (Iterator it = begin; it != end; ++it) {
        const char c = char(*it);
        if (c < '0' || c > '9')
            throw CParseError("decimal character expected");
        value = value * 10 + (c - '0');
        if (value > 2147483647)
            throw CParseError("number represented by a string is greater than maximum value");
    }
    number = Number(value);
}

} // namespace base
