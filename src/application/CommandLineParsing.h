#pragma once

#include "application/AutoStartSetting.h"

#include <QString>

// The option parsers. Arguments are read from the second on; an argument matches an option when
// it begins with the option's name, ignoring case, and the first match decides.
namespace commandline {

bool parseParam(int argc, char** argv, int& out, const QString& name);
bool parseParam(int argc, char** argv, QString& out, const QString& name);
// "true" or "false" after the name, ignoring case; any other value is not found.
bool parseParam(int argc, char** argv, bool& out, const QString& name);
// The bare form: an argument equal to `name` (ignoring case) sets true.
bool parseParamSimple(int argc, char** argv, bool& out, const QString& name);
// By the option's type; a Bool option given bare ("-autogolive") counts as true.
bool parseParam(int argc, char** argv, AutoStartSetting* setting);

// The level chosen by "-Quality=": 0..6 select 0, 1, 5, 6, 7, 8, 9; every other value level 1.
int qualityLevelForOption(int value);

} // namespace commandline
