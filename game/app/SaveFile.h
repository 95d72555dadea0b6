// SaveFile: the one way files of the save folder are written and read (settings, saves,
// "video.sav"). A write goes to "<name>.tmp" first, is checked byte for byte and flushed, and
// then renamed over the old file, so a crash, a full disk or a read-only folder never leaves a
// half-written file: the old file stays and false is returned. The temporary file is created
// exclusively and not through a link, and the folder is synced after the rename. Reads are
// bounded, read regular files only and never block on a FIFO or device. Main thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Writes size bytes whole or not at all; false (the old file unchanged) on any failure.
bool WriteSaveFile(const std::string& path, const void* data, std::size_t size);
// Reads the whole file; false when it does not open, cannot be read or is larger than maxSize.
bool ReadSaveFile(const std::string& path, std::vector<unsigned char>& out,
                  std::size_t maxSize = 16u << 20);
// Reads the first `count` bytes of the file (all of a shorter one); false when it does not open
// or cannot be read.
bool ReadSaveFileStart(const std::string& path, std::vector<unsigned char>& out, std::size_t count);
bool ExistsSaveFile(const std::string& path);
// Removes the file; true when it was removed.
bool RemoveSaveFile(const std::string& path);
// Removes the "*.tmp" files that a write cut short by a crash or a power loss left in `folder`
// (only regular files directly inside it); returns how many went. The start-up calls it once on
// the save folder, before anything is read or written there.
int RemoveStaleSaveTemporaries(const std::string& folder);
