// The browser's SDL.h lacks two of SDL 1.2's names that a screen saver's run uses: the
// swap-control attribute, with which it asks for vertical sync (the browser paces every
// frame to the display in any case), at SDL 1.2's number, which the browser's
// SDL_GL_SetAttribute accepts; and SDL_putenv, which SDL 1.2 makes the C library's putenv.
#pragma once

#include_next <SDL.h>

#include <stdlib.h>

constexpr SDL_GLattr SDL_GL_SWAP_CONTROL = static_cast<SDL_GLattr>(16);

inline int SDL_putenv(char* variable) { return putenv(variable); }
