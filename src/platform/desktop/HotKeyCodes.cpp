/*
 * Translates between numeric key codes and X keysyms through one table, searched from the top in
 * both directions. Two keysyms can lead to the same code, but a code leads back to one keysym
 * only, so a round trip normalises: XK_A gives 0, and 0 gives XK_a.
 */
#include "platform/desktop/HotKeyCodes.h"

#include <X11/keysym.h>

#include <algorithm>
#include <iterator>

namespace hotkeycodes {

namespace {

// Codes and non-zero keysyms each appear in one row only. Keep it so when adding a key, since the
// search stops at the first match and a later duplicate would not be reached.
struct Row {
    int code;
    uint32_t keysym; // the form grabbed and the first one recognised
    uint32_t other;  // a second keysym of the same key (shifted or NumLock-off form), or 0
};

// Shifted forms follow the US layout, so XK_at gives 19, the code of the 2 key, wherever the
// user's keyboard has that sign. Keypad digits are listed in their NumLock form first: XK_KP_End
// gives 83, which turns back into XK_KP_1.
constexpr Row kRows[] = {
    {0, XK_a, XK_A},
    {1, XK_s, XK_S},
    {2, XK_d, XK_D},
    {3, XK_f, XK_F},
    {4, XK_h, XK_H},
    {5, XK_g, XK_G},
    {6, XK_z, XK_Z},
    {7, XK_x, XK_X},
    {8, XK_c, XK_C},
    {9, XK_v, XK_V},
    {11, XK_b, XK_B},
    {12, XK_q, XK_Q},
    {13, XK_w, XK_W},
    {14, XK_e, XK_E},
    {15, XK_r, XK_R},
    {16, XK_y, XK_Y},
    {17, XK_t, XK_T},
    {18, XK_1, XK_exclam},
    {19, XK_2, XK_at},
    {20, XK_3, XK_numbersign},
    {21, XK_4, XK_dollar},
    {22, XK_6, XK_asciicircum},
    {23, XK_5, XK_percent},
    {24, XK_equal, XK_plus},
    {25, XK_9, XK_parenleft},
    {26, XK_7, XK_ampersand},
    {27, XK_minus, XK_underscore},
    {28, XK_8, XK_asterisk},
    {29, XK_0, XK_parenright},
    {30, XK_bracketright, XK_braceright},
    {31, XK_o, XK_O},
    {32, XK_u, XK_U},
    {33, XK_bracketleft, XK_braceleft},
    {34, XK_i, XK_I},
    {35, XK_p, XK_P},
    {36, XK_Return, 0},
    {37, XK_l, XK_L},
    {38, XK_j, XK_J},
    {39, XK_apostrophe, XK_quotedbl},
    {40, XK_k, XK_K},
    {41, XK_semicolon, XK_colon},
    {42, XK_backslash, XK_bar},
    {43, XK_comma, XK_less},
    {44, XK_slash, XK_question},
    {45, XK_n, XK_N},
    {46, XK_m, XK_M},
    {47, XK_period, XK_greater},
    {48, XK_Tab, XK_ISO_Left_Tab},
    {49, XK_space, 0},
    {50, XK_grave, XK_asciitilde},
    {51, XK_BackSpace, 0},
    {53, XK_Escape, 0},
    {65, XK_KP_Decimal, XK_KP_Delete},
    {67, XK_KP_Multiply, 0},
    {69, XK_KP_Add, 0},
    {71, XK_Num_Lock, 0},
    {75, XK_KP_Divide, 0},
    {76, XK_KP_Enter, 0},
    {78, XK_KP_Subtract, 0},
    {82, XK_KP_0, XK_KP_Insert},
    {83, XK_KP_1, XK_KP_End},
    {84, XK_KP_2, XK_KP_Down},
    {85, XK_KP_3, XK_KP_Next},
    {86, XK_KP_4, XK_KP_Left},
    {87, XK_KP_5, XK_KP_Begin},
    {88, XK_KP_6, XK_KP_Right},
    {89, XK_KP_7, XK_KP_Home},
    {91, XK_KP_8, XK_KP_Up},
    {92, XK_KP_9, XK_KP_Prior},
    {96, XK_F5, 0},
    {97, XK_F6, 0},
    {98, XK_F7, 0},
    {99, XK_F3, 0},
    {100, XK_F8, 0},
    {101, XK_F9, 0},
    {103, XK_F11, 0},
    {105, XK_Print, 0},
    {107, XK_Scroll_Lock, 0},
    {109, XK_F10, 0},
    {111, XK_F12, 0},
    {113, XK_Pause, 0},
    {114, XK_Insert, 0},
    {115, XK_Home, 0},
    {116, XK_Prior, 0},
    {117, XK_Delete, 0},
    {118, XK_F4, 0},
    {119, XK_End, 0},
    {120, XK_F2, 0},
    {121, XK_Next, 0},
    {122, XK_F1, 0},
    {123, XK_Left, 0},
    {124, XK_Right, 0},
    {125, XK_Down, 0},
    {126, XK_Up, 0},
};

} // namespace

int codeFromKeysym(uint32_t keysym) {
    // Zero marks an absent second keysym in the table, so without this check it would match the
    // first such row and come back as 36, the code of Return.
    if (keysym == 0)
        return -1;
    const auto row = std::find_if(std::begin(kRows), std::end(kRows), [keysym](const Row& r) {
        return r.keysym == keysym || r.other == keysym;
    });
    // Unknown keysyms give -1 because 0 is a real code, that of the A key.
    return row == std::end(kRows) ? -1 : row->code;
}

// A code without a row, such as 10, gives 0, which no row has as its keysym. Passing that 0 to
// codeFromKeysym gives -1, so an unknown key stays unknown.
uint32_t keysymFromCode(int code) {
    const auto row =
        std::find_if(std::begin(kRows), std::end(kRows), [code](const Row& r) { return r.code == code; });
    return row == std::end(kRows) ? 0 : row->keysym;
}

} // namespace hotkeycodes
