// Keys as the lock hears them, turned into the password through the compositor's keymap
// (its layouts, dead keys, and compose sequences where the locale has them).
#pragma once

#include <cstdint>

// Takes the keymap the compositor sends (a descriptor of this many bytes), closing it; a
// keymap that cannot be read leaves keys untyped.
void TakeKeymap(int fd, uint32_t size);

// Takes the state of the modifiers and the layout group.
void TakeModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);

// What a key did to the password.
enum class Edit { kNone, kTyped, kDeleted, kCleared, kSubmitted };

// Takes a key pressed (the compositor's evdev code): typed text, Backspace, Escape or Ctrl+U
// (cleared), Enter (submitted).
Edit TakeKeyPress(uint32_t key);

// Whether Caps Lock is on.
bool CapsLockOn();

// Forgets the keymap.
void ForgetKeymap();
