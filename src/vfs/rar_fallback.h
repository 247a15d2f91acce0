// What the data archive asks of the RAR reader (src/vfs/rar, target kova_rar).
//
// kova_vfs calls these functions (it defines KOVA_HAVE_RAR and links kova_rar);
// kova_rar implements them and must not depend on kova_vfs. Both take the archive's file name in Windows form
// (open it with platform::OpenFile) and never report anything themselves.
#pragma once

#include <cstdint>

namespace kova {

// The number of entries the RAR archive `archiveName` lists; 0 when the file is
// missing or is no RAR archive the reader can list.
int RarEntryCount(const char* archiveName);

// Extracts entry `name` (matched without regard to case, "\" and "/" alike) with
// the archive password, checking its CRC-32. Returns a std::malloc buffer of
// *size + 1 bytes whose last byte is 0 (vfclose frees it with std::free), or
// nullptr on any failure (missing entry, wrong password, CRC mismatch, damage).
unsigned char* RarExtract(const char* archiveName, const char* name, int32_t* size);

// True when the RAR archive holds a file entry `name` (whether or not it extracts).
bool RarHasEntry(const char* archiveName, const char* name);

// The archive is walked once, at the first of these calls for its name, into an index that
// stays open; ResetRarFallback drops it (the data archive calls it whenever it opens or resets).
void ResetRarFallback();

}  // namespace kova
