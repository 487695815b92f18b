/*
 * Finds options among the program arguments and converts their text to the wanted type. The
 * overloads that take a name share one prefix search; the AutoStartSetting overload picks among
 * them by the option's type and records the result in the setting. When a parser returns false,
 * its output is left untouched.
 */
#include "application/CommandLineParsing.h"

namespace commandline {

namespace {

// The value text of the first argument that starts with `name`, ignoring case.
bool findValue(int argc, char** argv, const QString& name, QString& value) {
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.size() >= name.size() && argument.startsWith(name, Qt::CaseInsensitive)) {
            // Case is ignored for the name only: "-CHANNEL=Live" gives "Live". An argument that is
            // just "-channel=" counts as a match with empty text.
            value = argument.mid(name.size());
            return true;
        }
    }
    return false;
}

} // namespace

bool parseParam(int argc, char** argv, int& out, const QString& name) {
    QString text;
    if (!findValue(argc, argv, name, text))
        return false;
    out = text.toInt(); // text that is not a number reads as 0
    return true;
}

bool parseParam(int argc, char** argv, QString& out, const QString& name) {
    return findValue(argc, argv, name, out);
}

bool parseParam(int argc, char** argv, bool& out, const QString& name) {
    QString text;
    if (!findValue(argc, argv, name, text))
        return false;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        out = true;
        return true;
    }
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        out = false;
        return true;
    }
    // "-autogolive=yes" ends here even if "-autogolive=true" follows it, since only the first
    // match is examined.
    return false;
}

bool parseParamSimple(int argc, char** argv, bool& out, const QString& name) {
    for (int i = 1; i < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]).compare(name, Qt::CaseInsensitive) == 0) {
            out = true;
            return true;
        }
    }
    return false;
}

bool parseParam(int argc, char** argv, AutoStartSetting* setting) {
    switch (setting->type) {
    case QMetaType::Int: {
        // Text that is not a number that fits stays text, so the option's user can tell it apart.
        QString text;
        if (!parseParam(argc, argv, text, setting->name))
            return false;
        bool numeric = false;
        const int value = text.toInt(&numeric);
        setting->value = numeric ? QVariant(value) : QVariant(text);
        break;
    }
    case QMetaType::QString: {
        QString value;
        if (!parseParam(argc, argv, value, setting->name))
            return false;
        setting->value = value;
        break;
    }
    case QMetaType::Bool: {
        bool value = false;
        // The bare form is tried second, with the "=" cut off the name: "-autogolive" then matches
        // and gives true, while "-autogolive=false" is already settled by the first call.
        if (!parseParam(argc, argv, value, setting->name) &&
            !parseParamSimple(argc, argv, value, setting->name.chopped(1)))
            return false;
        setting->value = value;
        break;
    }
    default:
        return false;
    }
    setting->found = true;
    return true;
}

int qualityLevelForOption(int value) {
    // Indexed by the option's number, so levels 2 to 4 cannot be chosen this way; the range test
    // runs before the lookup.
    static constexpr int kLevels[] = {0, 1, 5, 6, 7, 8, 9};
    return value >= 0 && value < int(std::size(kLevels)) ? kLevels[value] : 1;
}

} // namespace commandline
