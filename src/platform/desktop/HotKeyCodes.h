#pragma once

#include <cstdint>

// The stored key-code space of the hot keys (A = 0, F5 = 96, Up = 126, ...) against the X keysyms
// the keyboard reports. Both directions go through one table: the hot-key edit turns the keysym of
// a pressed key into the stored code, the global hot-key registration turns a stored code back into
// a keysym for XGrabKey.
//
// Letters count in either case, digits and punctuation also in their shifted US forms, keypad keys
// in both NumLock states (XK_KP_7 and XK_KP_Home are both 89). Pure functions; any thread.
namespace hotkeycodes {

// The stored code of a keysym, or -1 when the table has no key for it (a modifier pressed alone
// has none either).
int codeFromKeysym(uint32_t keysym);

// The keysym to grab for a stored code (the lower-case letter, the unshifted key, the keypad's
// NumLock form), or 0 when the code names no key.
uint32_t keysymFromCode(int code);

} // namespace hotkeycodes
