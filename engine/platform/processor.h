#pragma once
// Keeping new work off the processor of the thread that starts it. A new
// thread or process begins on its creator's processor and, while the
// creator keeps running (the game's main thread at launch), can wait there
// for milliseconds before the scheduler moves it.
#include <sys/types.h>

#include <thread>

namespace td {

// Lets `thread` run anywhere it may but on the caller's current processor;
// nothing changes where that would leave it none.
void KeepOffThisProcessor(std::thread& thread);
// The same for the process `pid`.
void KeepOffThisProcessor(pid_t pid);

}  // namespace td
