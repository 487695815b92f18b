#pragma once

#include "settings/ShortCutParameters.h"

#include <QString>
#include <Qt>

// One global hot key: the key code in the settings' key-code space (-1 when no key is set, see
// platform/desktop/HotKeyCodes.h), the modifier flags held with it, the pair "Reset to default"
// restores, and the text shown for it. Qt's modifier flags as X gives them: Control is the Ctrl key,
// Meta the Super key. A plain value.
class HotKeyData {
public:
    explicit HotKeyData(const settings::ShortCutParameters& stored);
    HotKeyData(int keyCode, Qt::KeyboardModifiers modifiers, int defaultKeyCode,
               Qt::KeyboardModifiers defaultModifiers);

    int getKeyCode() const { return m_keyCode; }
    void setKeyCode(int keyCode) { m_keyCode = keyCode; }
    Qt::KeyboardModifiers getKeyModif() const { return m_modifiers; }
    void setKeyModif(Qt::KeyboardModifiers modifiers) { m_modifiers = modifiers; }
    int getDefaultKeyCode() const { return m_defaultKeyCode; }
    void setDefaultKeyCode(int keyCode) { m_defaultKeyCode = keyCode; }
    Qt::KeyboardModifiers getDefaultKeyModif() const { return m_defaultModifiers; }
    void setDefaultKeyModif(Qt::KeyboardModifiers modifiers) { m_defaultModifiers = modifiers; }

    // For example "Shift+Ctrl+F5"; the modifiers alone when no key is set.
    QString getVisStr() const;

    static QString getVisStr(int keyCode, Qt::KeyboardModifiers modifiers);
    // The label of one key: empty for -1, "Unknown" for a code the keyboard table does not hold.
    static QString printableCharacter(int keyCode);

private:
    int m_keyCode = -1;
    Qt::KeyboardModifiers m_modifiers;
    int m_defaultKeyCode = -1;
    Qt::KeyboardModifiers m_defaultModifiers;
};
