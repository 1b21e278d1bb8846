/*
 * Fills one process-wide table of OpenAL functions, linked in for the browser and looked up in a
 * shared library elsewhere. The first LoadAl does the work, and later calls repeat its stored
 * result, failure included. A library that lacks one function leaves the whole table empty.
 */
#include "platform/openal.h"

#include <dlfcn.h>

namespace td {

namespace {

std::string g_library = "libopenal.so.1";
AlLibrary g_al;

}  // namespace

AlLibrary& Al() { return g_al; }

// Has an effect only before the first LoadAl, which opens the library once.
void SetAlLibrary(std::string file) { g_library = std::move(file); }

bool LoadAl(std::string& why) {
    static bool tried = false;
    static std::string failure;
    if (!tried) {
        tried = true;
#ifdef __EMSCRIPTEN__
        // The browser's OpenAL (over Web Audio) is linked in: nothing to open.
#define TD_AL_BIND(name) g_al.name = &::name;
        TD_AL_FUNCTIONS(TD_AL_BIND)
#undef TD_AL_BIND
#else
        if (void* lib = dlopen(g_library.c_str(), RTLD_LAZY | RTLD_LOCAL)) {
#define TD_AL_RESOLVE(name)                                               \
    g_al.name = reinterpret_cast<decltype(g_al.name)>(dlsym(lib, #name)); \
    if (!g_al.name && failure.empty()) failure = g_library + " has no " #name;
            TD_AL_FUNCTIONS(TD_AL_RESOLVE)
#undef TD_AL_RESOLVE
            if (!failure.empty()) g_al = AlLibrary{};
        } else {
            const char* e = dlerror();
            failure = e ? e : g_library + " cannot be opened";
        }
#endif
    }
    why = failure;
    return failure.empty();
}

}  // namespace td
