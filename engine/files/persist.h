#pragma once
// Where files are kept apart from the file system the program writes (the
// browser's storage behind an in-memory one), makes what was written so far
// durable. The outcome arrives later there: `failed(error, errnum)` is
// called on the main thread only when it could not be kept. On the desktop
// a written file is already kept, and nothing happens.
#include <functional>
#include <string>

namespace td {

void PersistDataFiles(std::function<void(const std::string& error, int errnum)> failed);

}  // namespace td
