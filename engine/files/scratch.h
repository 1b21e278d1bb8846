#pragma once
// Scratch files and folders that must not outlive the program: a stop
// signal (SIGINT, SIGTERM, SIGHUP) removes every one still registered, then
// ends the program as the signal would have. And what a killed run could not
// remove is swept by the next one.
#include <filesystem>
#include <string_view>

namespace td {

// Installs the signal handlers (once; a program that handles the signals
// itself does not call this).
void RemoveScratchOnSignals();
// Registers / unregisters a path (a file, or a folder removed with all it holds).
void AddScratch(const std::filesystem::path& path);
void DropScratch(const std::filesystem::path& path);
// A child process writing into a scratch folder: a stop signal ends it
// (and waits for it) before the folders go. 0 when none runs.
void SetScratchChild(int pid);

// A fresh folder "<tmp>/trackdraw-TAG-<pid>-XXXXXX", registered; empty on failure.
std::filesystem::path MakeScratchDir(std::string_view tag);
// Removes and unregisters it.
void RemoveScratchDir(const std::filesystem::path& dir);
// Removes folders MakeScratchDir made for processes no longer running
// (this user's only). Returns how many.
int SweepStaleScratchDirs();

}  // namespace td
