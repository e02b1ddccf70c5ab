#pragma once

#include <cstdint>

namespace client {

// Logical pixels of a device length: value / scale, rounded down.
int ScaleToLogical(int value, float scale);

// The engine's event flags of a mouse message's key-state wParam, with Alt and the lock keys from the
// keyboard state.
int MouseModifierFlags(std::uintptr_t wParam);
// The engine's event flags of a key message: the modifier keys and lock keys from the keyboard state,
// then keypad, left and right by the virtual key in wParam and the extended bit (24) of lParam.
int KeyModifierFlags(std::uintptr_t wParam, std::intptr_t lParam);
// A key held down, as the keyboard state has it.
bool KeyIsDown(int virtualKey);

}  // namespace client
