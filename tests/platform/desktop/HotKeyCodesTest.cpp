/*
 * Checks the conversion between X11 keysyms and the program's hot key codes in both directions. A
 * code stands for a key and not for a character, so several keysyms can share one code and the way
 * back gives a single keysym for it.
 */
#include "platform/desktop/HotKeyCodes.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace {

TEST(HotKeyCodes, KeysymsBothWays) {
    struct Case {
        uint32_t keysym;
        int code;
        // XK_percent gives code 23, which turns back into XK_5; likewise XK_KP_Home gives 89 and
        // returns as XK_KP_7.
        uint32_t grabbed; // what the code turns back into
    } cases[] = {
        {XK_a, 0, XK_a},          {XK_A, 0, XK_a},           {XK_t, 17, XK_t},
        {XK_5, 23, XK_5},         {XK_percent, 23, XK_5},    {XK_backslash, 42, XK_backslash},
        {XK_grave, 50, XK_grave}, {XK_KP_7, 89, XK_KP_7},    {XK_KP_Home, 89, XK_KP_7},
        {XK_KP_8, 91, XK_KP_8},   {XK_KP_Delete, 65, XK_KP_Decimal},
        {XK_F1, 122, XK_F1},      {XK_F5, 96, XK_F5},        {XK_F12, 111, XK_F12},
        {XK_Prior, 116, XK_Prior}, {XK_Up, 126, XK_Up},      {XK_Return, 36, XK_Return},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keysym);
        EXPECT_EQ(hotkeycodes::codeFromKeysym(c.keysym), c.code);
        EXPECT_EQ(hotkeycodes::keysymFromCode(c.code), c.grabbed);
    }
}

TEST(HotKeyCodes, ModifiersAndUnknownKeysHaveNoCode) {
    for (uint32_t keysym : {uint32_t(0), uint32_t(XK_Shift_L), uint32_t(XK_Control_R), uint32_t(XK_Super_L),
                            uint32_t(XK_Alt_L), uint32_t(XK_F13), uint32_t(0x10000e9)})
        EXPECT_EQ(hotkeycodes::codeFromKeysym(keysym), -1) << keysym;
    // In this direction 0 can mean failure, as X11 has no key symbol of that value.
    for (int code : {-1, 10, 52, 64, 127, 1000})
        EXPECT_EQ(hotkeycodes::keysymFromCode(code), 0u) << code;
}

} // namespace
