/*
 * Turns log calls into messages for MsgHandler. The plain overloads only convert the text; the
 * template overload copies literal text, has readConversion parse each conversion and lets
 * DebugArg::ToStr render the next argument. Faults found while parsing are logged at once, so they
 * appear ahead of the line they concern.
 */
#include "Control/DebugLog.h"

#include "Control/MsgHandler.h"

#include <cstring>

void DebugLog(const char* text) {
    MsgHandler(QtDebugMsg, QString::fromUtf8(text ? text : ""));
}

void DebugLog(const std::string& text) {
    MsgHandler(QtDebugMsg, QString::fromStdString(text));
}

void DebugLog(const std::wstring& text) {
    MsgHandler(QtDebugMsg, QString::fromStdWString(text));
}

void DebugLog(const QString& text) {
    MsgHandler(QtDebugMsg, text);
}

namespace {

struct Conversion {
    int width = -1;
    int precision = -1;
    int base = 10;
    DebugArg::DataType type = DebugArg::None;
};

// Reads one conversion starting right after its "%"; `pos` ends after the character that ended it.
Conversion readConversion(const char* format, size_t& pos) {
    Conversion c;
    bool inPrecision = false;
    int longs = 0;
    std::string widthDigits, precisionDigits;
    // For "%08.3lf" the loop collects "08" and "3", counts the 'l' and stops after 'f', which
    // gives width 8, precision 3 and type Double.
    for (;;) {
        const char ch = format[pos];
        if (ch == '\0')
            break; // the end of the template ends the conversion as type none
        // Stepping on before the character is examined means an unknown one is consumed too, and
        // the caller resumes behind it. The terminator is not stepped over, so the caller's
        // position stays within the template.
        ++pos;
        if (ch >= '0' && ch <= '9') {
            (inPrecision ? precisionDigits : widthDigits) += ch;
            continue;
        }
        if (ch == '.') {
            if (inPrecision) {
                DebugLog("DebugLog: --- Invalid Format (few '.') ---");
                break;
            }
            inPrecision = true;
            continue;
        }
        if (ch == 'l') {
            // A repeated 'l' is reported but parsing goes on, so "%lld" still yields LongLong.
            if (++longs > 1)
                DebugLog("DebugLog: --- Invalid Format (few 'l') ---");
            continue;
        }
        if (ch == 'd' || ch == 'i' || ch == 'c') {
            c.type = longs ? DebugArg::LongLong : DebugArg::Int;
        } else if (ch == 'u') {
            c.type = longs ? DebugArg::ULongLong : DebugArg::UInt;
        } else if (ch == 'x' || ch == 'X') {
            c.type = longs ? DebugArg::ULongLong : DebugArg::UInt;
            c.base = 16;
        } else if (ch == 's') {
            c.type = DebugArg::String;
        } else if (ch == 'f') {
            c.type = DebugArg::Double;
        } else {
            DebugLog("DebugLog: --- Invalid character () ---");
        }
        break;
    }
    // Digit runs are short in practice; clamp so a hostile template cannot overflow.
    auto toNumber = [](const std::string& digits) {
        // An empty run gives the -1 that ToStr takes as not given; "12345" has more than four
        // digits and becomes 9999 without reaching std::stoi, which throws on values out of range.
        if (digits.empty())
            return -1;
        return digits.size() > 4 ? 9999 : std::stoi(digits);
    };
    c.width = toNumber(widthDigits);
    c.precision = toNumber(precisionDigits);
    return c;
}

} // namespace

void DebugLog(const char* format, DebugArg** args, int count) {
    if (!format)
        format = "";
    QString out;
    int next = 0;
    size_t pos = 0;
    const size_t length = std::strlen(format);
    while (pos < length) {
        const char* percent = std::strchr(format + pos, '%');
        if (!percent) {
            out += QString::fromUtf8(format + pos, qsizetype(length - pos));
            break;
        }
        // Cutting at '%' cannot split a character, because an ASCII byte does not occur inside a
        // UTF-8 multi-byte sequence.
        const size_t at = size_t(percent - format);
        out += QString::fromUtf8(format + pos, qsizetype(at - pos));
        // "%%" prints one percent sign and uses up no argument.
        if (format[at + 1] == '%') {
            out += QLatin1Char('%');
            pos = at + 2;
            continue;
        }
        pos = at + 1;
        const Conversion c = readConversion(format, pos);
        // A conversion with no argument left ends the call: the text built so far is dropped and
        // only this notice is logged.
        if (next >= count) {
            DebugLog("DebugLog: --- too many format arguments () ---");
            return;
        }
        out += args[next]->ToStr(c.width, c.precision, c.base, c.type);
        ++next;
    }
    DebugLog(out);
    // Surplus arguments do not hold the line back; the notice follows it.
    if (next < count)
        DebugLog("DebugLog: --- Not enough arguments ---");
}

void StartDebugging(const char*, int) {}

void StopDebugging(const char*, int) {}

void ClearDebugInformation() {}

std::string FlushDebugInformation() {
    return {};
}
