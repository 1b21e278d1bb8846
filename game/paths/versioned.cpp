/*
 * Keeps two separate process-wide counters, one for list versions and one for flag changes.
 */
#include "paths/versioned.h"

#include <atomic>

namespace td {

namespace {
std::atomic<std::uint64_t> gVersions{0};
std::atomic<std::uint64_t> gFlagChanges{0};
}  // namespace

// fetch_add returns the old value, so adding one makes the first version 1.
std::uint64_t NextVersion() { return gVersions.fetch_add(1, std::memory_order_relaxed) + 1; }

std::uint64_t CountedFlag::Changes() { return gFlagChanges.load(std::memory_order_relaxed); }

void CountedFlag::Changed() { gFlagChanges.fetch_add(1, std::memory_order_relaxed); }

}  // namespace td
