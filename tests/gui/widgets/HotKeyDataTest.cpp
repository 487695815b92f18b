/*
 * Checks how a key code and a set of modifiers become the text shown to the user, through both the
 * static function and an object built from stored settings.
 */
#include "gui/widgets/HotKeyData.h"

#include <gtest/gtest.h>

namespace {

TEST(HotKeyData, VisibleText) {
    // With all four modifiers the text has a fixed order: Shift, Ctrl, Super, Alt. Code -1 means
    // no key and adds nothing after the last plus sign, while -2 and gaps such as 10 read
    // "Unknown".
    const Qt::KeyboardModifiers all =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier;
    struct Case {
        int keyCode;
        Qt::KeyboardModifiers modifiers;
        const char* text;
    } cases[] = {
        {96, Qt::ShiftModifier | Qt::ControlModifier, "Shift+Ctrl+F5"},
        {96, all, "Shift+Ctrl+Super+Alt+F5"},
        {-1, Qt::ControlModifier, "Ctrl+"},
        {-1, {}, ""},
        {0, {}, "A"},
        {42, {}, "\\"},
        {50, Qt::AltModifier, "Alt+`"},
        {51, {}, "Backspace"},
        {117, {}, "Delete"},
        {126, {}, "Up"},
        {10, {}, "Unknown"},
        {52, {}, "Unknown"},
        {64, {}, "Unknown"},
        {127, {}, "Unknown"},
        {-2, {}, "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyCode);
        EXPECT_EQ(HotKeyData::getVisStr(c.keyCode, c.modifiers).toStdString(), c.text);
    }
}

TEST(HotKeyData, BuiltFromTheStoredSetting) {
    settings::ShortCutParameters stored;
    stored.keyCode = 122;
    stored.modifiers = uint32_t((Qt::ShiftModifier | Qt::AltModifier).toInt());
    // The default differs from the stored key, so taking the wrong one would show as F5.
    stored.defaultKeyCode = 96;
    const HotKeyData key(stored);
    EXPECT_EQ(key.getKeyCode(), 122);
    EXPECT_EQ(key.getVisStr().toStdString(), "Shift+Alt+F1");
}

} // namespace
