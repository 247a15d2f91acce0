// The data archive: the CRDATA00 format (header, directory, stored and LZRW3 entries) and its state.
//
// File layout, all numbers 32-bit unsigned little-endian:
//   header (16 bytes): magic "CRDATA00" (any case), directory offset, entry count (signed)
//   directory: count records of 80 bytes: data offset, type (0 stored, 3 LZRW3),
//              stored length, size, name (64 bytes, zero-terminated)
// The archive is opened once (lazily by vfopen if start-up has not done it) and
// stays open until the process ends. A damaged file never crashes the reader and
// never makes it allocate more than the file could hold: a header or directory
// that does not fit the file means "no CRDATA00 archive"; an entry whose bytes do
// not fit, or that does not decode to its size, fails that one open.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace kova {

constexpr int kArchiveHeaderSize = 16;
constexpr int kArchiveRecordSize = 80;
constexpr int kArchiveNameCapacity = 64;  // name field, terminator included
constexpr uint32_t kEntryStored = 0;
constexpr uint32_t kEntryLzrw3 = 3;

struct ArchiveEntry {
  uint32_t dataOffset = 0;
  uint32_t type = 0;
  uint32_t storedLength = 0;
  uint32_t size = 0;
  char name[kArchiveNameCapacity] = {};  // always zero-terminated
};

struct ArchiveHeader {
  char magic[8] = {};
  uint32_t directoryOffset = 0;
  int32_t entryCount = 0;
};

// Process-wide state of the archive.
struct ArchiveState {
  char crName[128] = "data.cr";   // file name for the CRDATA00 reading
  char rarName[128] = "data.cr";  // the same name, for the RAR fallback
  bool opened = false;            // set before the first attempt, so a failure is not retried
  FILE* stream = nullptr;         // null when no CRDATA00 archive is open
  uint64_t fileSize = 0;
  ArchiveHeader header;
  std::vector<ArchiveEntry> directory;
  // Built once at open: the folded name (FoldEntryName, lower case) -> the first record of that
  // name, so every lookup is one hash probe, whatever the number of entries.
  std::unordered_map<std::string, int32_t> index;
};
extern ArchiveState Archive;  // the one data archive of the process

// Stores `fileName` for both readings and opens the CRDATA00 directory; a
// previously open archive is closed first.
void OpenDataArchive(const char* fileName);
// True if a CRDATA00 archive is open, else if the file can be read as a RAR
// archive that lists at least one entry.
bool DataArchiveAvailable();
// The names an issue's data archive goes by, in the order the reader looks for them.
constexpr const char* kIssueArchiveNames[] = {"data\\kova.dat", "kova.dat"};
// Opens the first of kIssueArchiveNames that DataArchiveAvailable accepts and returns its
// name; null when none is (the last one tried stays the archive's name).
const char* OpenIssueArchive();
// Opens the archive with its current name if nothing has opened it yet.
void EnsureDataArchiveOpened();
// Closes the archive and restores the initial state (name "data.cr", not opened). For tests and tools.
void ResetDataArchive();

// The one name resolution of loose files and archive entries: the parts of `name` between "\" or
// "/" with "." dropped and "a\.." folded away, joined by "\". False when the name is absolute,
// starts with a drive letter ("C:"), climbs above the folder it is read from, or names nothing.
bool FoldEntryName(const char* name, std::string* folded);
// FoldEntryName, then ASCII letters in lower case: the key two names meet under (empty when the
// name does not fold).
std::string EntryKey(const char* name);
// Index of the first directory record whose name meets `name` (EntryKey), or -1 (also when no
// CRDATA00 archive is open).
int FindArchiveEntry(const char* name);
// A new std::malloc buffer with the entry's bytes and a zero byte behind them;
// *size receives their count. nullptr when the entry cannot be read.
unsigned char* ReadArchiveEntry(int index, int32_t* size);

// The lower-level reader over any stream (tools, fuzzing): reads and checks the
// header and the directory of a CRDATA00 file of `fileSize` bytes. False when the
// magic differs or the directory does not fit the file.
bool ReadArchiveDirectory(FILE* stream, uint64_t fileSize, ArchiveHeader* header,
                          std::vector<ArchiveEntry>* directory);
// Reads and decodes one entry of that stream as ReadArchiveEntry does.
unsigned char* ReadEntryFromStream(FILE* stream, uint64_t fileSize, const ArchiveEntry& entry, int32_t* size);

// True when the data archive (its CRDATA00 directory or its RAR fallback) has an entry that
// `name` meets, whether or not it decodes: "damaged" rather than "not found".
bool ArchiveHasEntry(const char* name);
// The RAR fallback of the same archive file: the bytes of entry `name` in a new
// std::malloc buffer with a zero byte behind them, or nullptr. Always nullptr when
// the program is built without the RAR reader.
unsigned char* ReadRarFallback(const char* name, int32_t* size);

}  // namespace kova
