#pragma once
// OpenAL, opened at run time: the sound library is loaded only when a
// device is wanted, so silent runs (headless, tests) never pay for loading
// it and its dependencies. Every AL call goes through the table.
#include <AL/al.h>
#include <AL/alc.h>

#include <string>

namespace td {

// clang-format off
#define TD_AL_FUNCTIONS(X)                                                                              \
    X(alcOpenDevice) X(alcCloseDevice) X(alcCreateContext) X(alcDestroyContext) X(alcMakeContextCurrent) \
    X(alcGetCurrentContext) X(alcGetString) X(alGetError) X(alGenSources) X(alDeleteSources)           \
    X(alGenBuffers) X(alDeleteBuffers) X(alBufferData) X(alListenerf) X(alSourcei) X(alSourcef)         \
    X(alGetSourcei) X(alSourcePlay) X(alSourcePause) X(alSourceStop) X(alSourceRewind)
// clang-format on

struct AlLibrary {
#define TD_AL_POINTER(name) decltype(&::name) name = nullptr;
    TD_AL_FUNCTIONS(TD_AL_POINTER)
#undef TD_AL_POINTER
};

// Filled once the library is loaded; called only with a device open, so
// never through an empty table.
AlLibrary& Al();
// Loads the library once per process (it stays loaded: its threads and exit
// handlers outlive any one device). False, with the reason, when it is not there.
bool LoadAl(std::string& why);
// The library file to open (before the first device; tests name a missing one).
void SetAlLibrary(std::string file);

}  // namespace td
