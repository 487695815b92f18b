#pragma once

#include "settings/ShortCutParameters.h"

#include <QString>
#include <Qt>

// One hot key as stored in a shortcut setting: the key code in the settings' key-code space (-1 when
// no key is set) and the modifier flags held with it, and the text shown for it.
class HotKeyData {
public:
    explicit HotKeyData(const settings::ShortCutParameters& stored);

    int getKeyCode() const { return m_keyCode; }
    Qt::KeyboardModifiers getKeyModif() const { return m_modifiers; }
    // For example "Shift+Ctrl+F5"; the modifiers alone when no key is set.
    QString getVisStr() const;

    static QString getVisStr(int keyCode, Qt::KeyboardModifiers modifiers);
    // The label of one key: empty for -1, "Unknown" for a code the keyboard table does not hold.
    static QString printableCharacter(int keyCode);

private:
    int m_keyCode = -1;
    Qt::KeyboardModifiers m_modifiers;
};
