#pragma once

#include <QString>

#include <cstdint>
#include <string>

// One typed argument of a DebugLog template. Passed by value; strings are kept as text, every
// other kind in one 64-bit value, and the type decides how ToStr renders it.
class DebugArg {
public:
    enum DataType {
        None = 0,
        Int = 1,
        UInt = 2,
        String = 3,
        Double = 4,
        Float = 5,
        Bool = 6,
        LongLong = 7,
        ULongLong = 8,
        Long = 9,
        ULong = 10,
    };

    DebugArg() = default;
    DebugArg(int v) : m_type(Int) { m_value.i = v; }
    DebugArg(unsigned int v) : m_type(UInt) { m_value.u = v; }
    DebugArg(double v) : m_type(Double) { m_value.d = v; }
    DebugArg(float v) : m_type(Float) { m_value.d = v; }
    DebugArg(bool v) : m_type(Bool) { m_value.u = v ? 1 : 0; }
    DebugArg(long long v) : m_type(LongLong) { m_value.i = v; }
    DebugArg(unsigned long long v) : m_type(ULongLong) { m_value.u = v; }
    DebugArg(long v) : m_type(Long) { m_value.i = v; }
    DebugArg(unsigned long v) : m_type(ULong) { m_value.u = v; }
    DebugArg(const std::wstring& s) : m_type(String), m_text(QString::fromStdWString(s)) {}
    DebugArg(const std::string& s) : m_type(String), m_text(QString::fromStdString(s)) {}
    DebugArg(const QString& s) : m_type(String), m_text(s) {}
    DebugArg(const char* s) : m_type(String), m_text(s ? QString::fromUtf8(s) : QStringLiteral("*NULL*")) {}
    DebugArg(char* s) : DebugArg(static_cast<const char*>(s)) {}

    DataType type() const { return m_type; }
    static const char* TypeStr(DataType type);

    // The text of one conversion: width and precision are -1 when the template gave none; base is
    // 10 or 16. The argument's own type decides the form; a string/non-string mismatch with
    // `expected` is reported in the log and the argument is rendered all the same.
    QString ToStr(int width, int precision, int base, DataType expected) const;

private:
    union Value {
        long long i;
        unsigned long long u;
        double d;
    };

    DataType m_type = None;
    Value m_value{0};
    QString m_text;
};
