// The virtual file layer: one stdio-shaped interface over loose files and data-archive entries.
//
// vfopen(name, mode) resolves `name` (Windows form, "\" between folders; on the
// loose-file side "/" works too and every component is matched without regard to
// case) in this order:
//   1. mode "r+b" or "w+b": the loose file at exactly that name, nothing else;
//   2. the loose file "" + name, then "data\" + name (composed paths over 255
//      characters are not tried);
//   3. the CRDATA00 directory of the data archive (mode must be "rb");
//   4. the RAR fallback of the same archive file (mode not consulted).
// When that fails and the name has a backslash after its first character, the
// whole resolution runs once more with the base name (after the last backslash).
//
// Names come from an issue, which may be hostile: loose files are looked up only
// inside the working folder, and only regular files are read (no FIFO, device or
// socket; opened without blocking). A name that is absolute ("\x", "/x"), starts
// with a drive letter ("C:") or climbs out with ".." finds neither a loose file nor
// an entry (the base-name retry is still made); "a\..\b" is read as "b" before the
// file system or the archive sees it, so no link can turn the ".." elsewhere and a
// packed issue reads as its folder does. A loose file that lies outside the working
// folder once links are followed is not read (vflinksout), except a font (.ttf,
// .ttc, .otf) that links into the system's font folders.
//
// On a loose file every operation is its stdio namesake. On an archive entry the
// decoded bytes are in memory: reads and seeks never fail, the end value of
// vfgetc is 0 (not EOF), vfeof turns true as soon as the last byte has been read,
// vfseek clamps (see vfseek), and vfputc/vfwrite write nothing and return 0.
//
// Main thread only; nothing is cached between opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kova {

enum class VirtualFileKind : int32_t { Loose = 0, Entry = 1 };

constexpr int kVirtualNameCapacity = 1024;

// Handle of an open file, owned by whoever opened it, freed by vfclose.
struct VirtualFile {
  VirtualFileKind kind = VirtualFileKind::Loose;
  FILE* stream = nullptr;         // loose: the open stream; entry: the archive's (never read through here)
  uint32_t archiveOffset = 0;     // entry from the CRDATA00 directory: its data offset; else 0
  unsigned char* data = nullptr;  // entry: size bytes and a zero byte, from std::malloc
  char name[kVirtualNameCapacity] = {};  // the name the successful resolution ran with
  int32_t position = 0;                  // entry: next byte to read, 0 <= position <= size
  int32_t size = 0;                      // entry: bytes in data
};

// Opens `name` with `mode` ("rb" to read, "w+b" or "r+b" to write). Null when
// nothing was found, an entry was asked for with another mode than "rb", an
// entry does not decode, or memory runs out. Never prints anything.
VirtualFile* vfopen(const char* name, const char* mode);
// While one lives, vfopen also takes loose names outside the working folder (absolute
// names and ".." as they stand). Only for names a person typed on a command line (the
// tools' FILE arguments) and for the tests' own files; never around an issue's names.
class OutsideNamesScope {
 public:
  OutsideNamesScope();
  ~OutsideNamesScope();
  OutsideNamesScope(const OutsideNamesScope&) = delete;
  OutsideNamesScope& operator=(const OutsideNamesScope&) = delete;
};

// True when the loose file `name` would be there but is not read: it lies outside the working
// folder once links are followed (and is no font linked into the system's font folders). What
// check warns about; vfopen treats such a file as missing.
bool vflinksout(const char* name);
// The loose file `name` in `folder`, a folder the program itself names (the Windows
// folder's fonts): `name` is kept inside it as above. Null when refused or missing.
VirtualFile* vfopenIn(const char* folder, const char* name, const char* mode);
// True for an archive entry and for a loose file that lies inside the working folder
// once links are followed (what may be copied out of the issue).
bool vfinside(VirtualFile* file);
// Closes the stream or frees the entry's bytes, then the handle. Null is allowed.
int vfclose(VirtualFile* file);
// Next byte as a signed 8-bit value (entry: 128..255 come back negative), or the
// end value: EOF for a loose file, 0 for an entry.
int vfgetc(VirtualFile* file);
// Whole elements delivered; an entry also copies a trailing partial element.
size_t vfread(void* buffer, size_t elementSize, size_t count, VirtualFile* file);
// whence 0 = start, 1 = current, 2 = end. Entry: the position is clamped (from
// start/current to 0..size-1, from the end to 0..size) and 0 is returned; any
// other whence returns 1 and changes nothing.
int vfseek(VirtualFile* file, int32_t offset, int whence);
int vfeof(VirtualFile* file);
int32_t vftell(VirtualFile* file);
// Reads one value with `format` (one conversion, one destination). On an entry
// the position then moves over the white space (codes 0..32) and the first word
// (at most 1023 characters) that stood at the old position.
int vfscanf(VirtualFile* file, const char* format, void* destination);
int vfputc(int character, VirtualFile* file);
size_t vfwrite(const void* buffer, size_t elementSize, size_t count, VirtualFile* file);

// How a whole-file read ended.
enum class WholeRead : int32_t { Ok = 0, Missing, TooLarge, Failed, OutOfMemory };

// Largest whole file the layer reads (sizes are 32-bit throughout).
constexpr int32_t kWholeFileLimit = 0x7FFFFF00;

// A whole file's bytes: from std::malloc with a zero byte behind them, freed with the value
// unless release() hands them over. On any status but Ok it holds nothing and size() is 0.
class FileBytes {
 public:
  explicit FileBytes(WholeRead status = WholeRead::Missing) : status_(status) {}
  FileBytes(unsigned char* data, int32_t size) : status_(WholeRead::Ok), data_(data), size_(size) {}
  FileBytes(FileBytes&& other) noexcept;
  FileBytes& operator=(FileBytes&& other) noexcept;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();

  WholeRead status() const { return status_; }
  bool ok() const { return status_ == WholeRead::Ok; }
  const unsigned char* data() const { return data_; }
  unsigned char* data() { return data_; }
  int32_t size() const { return size_; }
  // The buffer, now the caller's to std::free (null when there is none).
  unsigned char* release();

 private:
  WholeRead status_;
  unsigned char* data_ = nullptr;
  int32_t size_ = 0;
};

// The most bytes a whole-file read of an issue's file takes, by what the reader can use of its
// kind (the name's extension; kova-issue(5) names them): articles (.aua), scroller texts (.txt)
// and 3VS settings 16 MiB; kova.cfg 4 MiB; pictures (.jpg .jpeg .png .bmp) 128 MiB; fonts (.ttf
// .ttc .otf .fnt) 64 MiB; samples and music (.wav .mp3 .mt2 and the tracker formats) and every
// other file 256 MiB, the largest entry an archive holds. A FIFO, /dev/zero or a sparse file of
// gigabytes is so refused before it is read.
int32_t IssueFileLimit(const char* name);
// The whole file, from its first byte, at most `limit` bytes (clamped to 0..kWholeFileLimit and
// to IssueFileLimit of the file's name).
// A loose file is read until its end, not to the size it reported when asked, so a file that
// shrinks or grows meanwhile gives what was really there. An archive entry hands over its
// decoded bytes instead of copying them (the handle is empty afterwards), so a big entry is in
// memory only once. TooLarge: more than `limit` bytes (nothing is kept; an entry is left as it
// was); Failed: the stream cannot be rewound or reports a read error; OutOfMemory. The caller
// still closes the file; null `file` is Missing.
FileBytes vfreadall(VirtualFile* file, int32_t limit = kWholeFileLimit);
// vfopen(name, "rb"), the read above, vfclose. Missing when the name does not open.
FileBytes ReadWholeFile(const char* name, int32_t limit = kWholeFileLimit);

// An entry-kind handle over a copy of `size` bytes, as if read from the archive
// (tests, tools and fuzzing use it to feed readers from memory). Null when out of memory.
VirtualFile* OpenMemoryFile(const void* bytes, int32_t size, const char* name);

}  // namespace kova
