/*
 * Renders one typed log argument as text. The type stored in the argument picks the union member
 * to read and the layout; the type the template expects only decides whether a mismatch is logged
 * first. Integers are filled with zeros, floating values with spaces.
 */
#include "Control/DebugArg.h"

#include "Control/DebugLog.h"

namespace {

// The sign counts towards the width: "42", negative, width 6 leaves a fill of 3 and gives
// "-00042". A width of -1 makes the fill negative, so nothing is added, and longer numbers are not
// cut.
QString zeroFilled(QString digits, bool negative, int width) {
    const int fill = width - int(digits.size()) - (negative ? 1 : 0);
    if (fill > 0)
        digits.prepend(QString(fill, QLatin1Char('0')));
    if (negative)
        digits.prepend(QLatin1Char('-'));
    return digits;
}

} // namespace

const char* DebugArg::TypeStr(DataType type) {
    switch (type) {
    case None:
        return "none";
    case Int:
        return "int";
    case UInt:
        return "unsigned int";
    case String:
        return "string";
    case Double:
        return "double";
    case Float:
        return "float";
    case Bool:
        return "bool";
    case LongLong:
        return "long long";
    case ULongLong:
        return "unsigned long long";
    case Long:
        return "long";
    case ULong:
        return "unsigned long";
    }
    return "none";
}

QString DebugArg::ToStr(int width, int precision, int base, DataType expected) const {
    if ((m_type == String) != (expected == String))
        DebugLog("DebugLog: --- Error converting '%s' to '%s' ---", TypeStr(m_type), TypeStr(expected));

    switch (m_type) {
    case Int:
    case LongLong:
    case Long: {
        const bool negative = m_value.i < 0;
        // Negating as unsigned keeps the smallest long long in range, since its magnitude does not
        // fit the signed type. In base 16, -255 becomes "-ff".
        const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(m_value.i)
                                                      : static_cast<unsigned long long>(m_value.i);
        return zeroFilled(QString::number(magnitude, base), negative, width);
    }
    case UInt:
    case ULongLong:
    case ULong:
        return zeroFilled(QString::number(m_value.u, base), false, width);
    case Double:
    case Float:
        return QString::number(m_value.d, 'f', precision < 0 ? 6 : precision)
            .rightJustified(width < 0 ? 0 : width, QLatin1Char(' '));
    case String:
        return m_text;
    case Bool:
    case None:
        return m_value.u != 0 ? QStringLiteral("true") : QStringLiteral("false");
    }
    return QStringLiteral("false");
}
