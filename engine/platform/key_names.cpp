#include "platform/key_names.h"

#include <SDL.h>

namespace td {

// The window names keys with SDL_GetKeyName; a name that does not come back
// the same from the library's own table is one no press will ever carry
// (SDL also reads "z" and "enter" loosely, which the game never sees).
bool IsKeyName(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
    return key != SDLK_UNKNOWN && name == SDL_GetKeyName(key);
}

}  // namespace td
