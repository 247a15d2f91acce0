// vfopen and its family: name resolution over loose files and archive entries, and entry reading.
#include "vfs/vfs.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "vfs/archive.h"

namespace kova {

using platform::EqualNoCase;

namespace {

constexpr size_t kMaxComposedPath = 255;
constexpr int kMaxScanToken = 1023;

// The folders tried in front of a name, in this order.
const char* const kPrefixes[] = {"", "data\\"};

VirtualFile* NewHandle(VirtualFileKind kind, const char* name) {
  auto* file = new (std::nothrow) VirtualFile;
  if (!file) return nullptr;
  file->kind = kind;
  std::strncpy(file->name, name, kVirtualNameCapacity - 1);
  file->name[kVirtualNameCapacity - 1] = 0;
  return file;
}

VirtualFile* LooseHandle(FILE* stream, const char* name) {
  VirtualFile* file = NewHandle(VirtualFileKind::Loose, name);
  if (!file) {
    std::fclose(stream);
    return nullptr;
  }
  file->stream = stream;
  return file;
}

VirtualFile* EntryHandle(unsigned char* data, int32_t size, uint32_t offset, const char* name) {
  VirtualFile* file = NewHandle(VirtualFileKind::Entry, name);
  if (!file) {
    std::free(data);
    return nullptr;
  }
  file->stream = Archive.stream;
  file->archiveOffset = offset;
  file->data = data;
  file->size = size;
  return file;
}

// How many OutsideNamesScope objects live.
int outsideScopes = 0;

// The folder parts of `name` with "." dropped and "a\.." folded away, joined by "\" (the one
// name resolution of loose files and archive entries, FoldEntryName).
bool InsideName(const char* name, std::string* normal) { return FoldEntryName(name, normal); }

bool IsFontName(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot && (EqualNoCase(dot, ".ttf") || EqualNoCase(dot, ".ttc") || EqualNoCase(dot, ".otf"));
}

// Whether an open loose file may be read as the issue's: it lies inside the working folder once
// links are followed, or it is a font that links into the system's font folders (issues made on
// a desktop often link their fonts there).
bool MayRead(FILE* stream, const char* name) {
  if (outsideScopes > 0) return true;
  try {
    if (platform::InsideWorkingFolder(stream)) return true;
    return IsFontName(name) && platform::InSystemFontFolder(platform::OpenedFilePath(stream));
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The loose file a read of `inside` finds (in the working folder, then data\), or null; `*out`
// set when one was there but lies outside the issue (and so is not read).
FILE* OpenLoose(const std::string& inside, const char* mode, bool* out) {
  for (const char* prefix : kPrefixes) {
    std::string path = std::string(prefix) + inside;
    if (path.size() > kMaxComposedPath) continue;
    if (FILE* stream = platform::OpenFile(path.c_str(), mode)) {
      if (MayRead(stream, path.c_str())) return stream;
      std::fclose(stream);
      if (out) *out = true;
    }
  }
  return nullptr;
}

// One full resolution of `name` (see vfs.h, steps 1 to 4). Loose files are opened by the
// name folded inside the working folder; a name that would leave it finds no loose file, and
// neither does a link out of the issue. Archive entries are looked up by the same folded name.
VirtualFile* Resolve(const char* name, const char* mode) {
  std::string inside;
  const bool folds = InsideName(name, &inside);
  bool loose = folds;
  if (!loose && outsideScopes > 0) {
    inside = name;
    loose = true;
  }
  if (EqualNoCase(mode, "r+b") || EqualNoCase(mode, "w+b")) {
    FILE* stream = loose ? platform::OpenFile(inside.c_str(), mode) : nullptr;
    return stream ? LooseHandle(stream, name) : nullptr;
  }
  if (loose)
    if (FILE* stream = OpenLoose(inside, mode, nullptr)) return LooseHandle(stream, name);
  if (!folds) return nullptr;
  int index = FindArchiveEntry(inside.c_str());
  if (index >= 0) {
    if (!EqualNoCase(mode, "rb")) return nullptr;
    int32_t size = 0;
    unsigned char* data = ReadArchiveEntry(index, &size);
    if (!data) return nullptr;
    return EntryHandle(data, size, Archive.directory[size_t(index)].dataOffset, name);
  }
  // The RAR fallback: entries the CRDATA00 directory does not have, or every
  // entry when the archive file is no CRDATA00 archive.
  int32_t size = 0;
  if (unsigned char* data = ReadRarFallback(inside.c_str(), &size)) return EntryHandle(data, size, 0, name);
  return nullptr;
}

bool ScanSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

VirtualFile* vfopen(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  // Names beyond the handle's name field would resolve to something else once cut.
  if (std::strlen(name) >= size_t(kVirtualNameCapacity)) return nullptr;
  EnsureDataArchiveOpened();
  if (VirtualFile* file = Resolve(name, mode)) return file;
  const char* slash = std::strrchr(name, '\\');
  if (!slash || slash == name || slash[1] == 0) return nullptr;
  return Resolve(slash + 1, mode);
}

OutsideNamesScope::OutsideNamesScope() { ++outsideScopes; }
OutsideNamesScope::~OutsideNamesScope() { --outsideScopes; }

bool vflinksout(const char* name) {
  std::string inside;
  if (!name || outsideScopes > 0 || !InsideName(name, &inside)) return false;
  bool out = false;
  if (FILE* stream = OpenLoose(inside, "rb", &out)) std::fclose(stream);
  return out;
}

VirtualFile* vfopenIn(const char* folder, const char* name, const char* mode) {
  std::string inside;
  if (!folder || !name || !mode || !InsideName(name, &inside)) return nullptr;
  std::string path = std::string(folder) + "\\" + inside;
  if (path.size() >= size_t(kVirtualNameCapacity)) return nullptr;
  FILE* stream = platform::OpenFile(path.c_str(), mode);
  return stream ? LooseHandle(stream, path.c_str()) : nullptr;
}

bool vfinside(VirtualFile* file) {
  // A file whose place cannot be checked for want of memory counts as outside.
  try {
    return file && (file->kind == VirtualFileKind::Entry || platform::InsideWorkingFolder(file->stream));
  } catch (const std::bad_alloc&) {
    return false;
  }
}

int vfclose(VirtualFile* file) {
  if (!file) return EOF;
  int result = 0;
  if (file->kind == VirtualFileKind::Loose) {
    if (file->stream) result = std::fclose(file->stream);
  } else {
    std::free(file->data);
  }
  delete file;
  return result;
}

int vfgetc(VirtualFile* file) {
  if (file->kind == VirtualFileKind::Loose) return std::fgetc(file->stream);
  if (file->position >= file->size) return 0;
  return static_cast<signed char>(file->data[file->position++]);
}

size_t vfread(void* buffer, size_t elementSize, size_t count, VirtualFile* file) {
  if (file->kind == VirtualFileKind::Loose) return std::fread(buffer, elementSize, count, file->stream);
  if (elementSize == 0 || count == 0 || file->position >= file->size) return 0;
  size_t left = size_t(file->size - file->position);
  size_t n = (elementSize > left || count > left / elementSize) ? left : elementSize * count;
  std::memcpy(buffer, file->data + file->position, n);
  file->position += static_cast<int32_t>(n);
  return n / elementSize;
}

int vfseek(VirtualFile* file, int32_t offset, int whence) {
  if (file->kind == VirtualFileKind::Loose) return std::fseek(file->stream, offset, whence);
  int64_t size = file->size, target = 0;
  switch (whence) {
    case 0: target = offset < 0 ? 0 : (offset < size ? offset : size - 1); break;
    case 1: {
      int64_t p = int64_t(file->position) + offset;
      target = p < 0 ? 0 : (p >= size ? size - 1 : p);
      break;
    }
    case 2: {
      int64_t p = size + offset;
      target = p < 0 ? 0 : (p > size ? size : p);
      break;
    }
    default: return 1;
  }
  if (target < 0) target = 0;  // an empty entry
  file->position = static_cast<int32_t>(target);
  return 0;
}

int vfeof(VirtualFile* file) {
  if (file->kind == VirtualFileKind::Loose) return std::feof(file->stream);
  return file->position >= file->size ? 1 : 0;
}

int32_t vftell(VirtualFile* file) {
  if (file->kind == VirtualFileKind::Loose) return static_cast<int32_t>(std::ftell(file->stream));
  return file->position;
}

int vfscanf(VirtualFile* file, const char* format, void* destination) {
  if (file->kind == VirtualFileKind::Loose) return std::fscanf(file->stream, format, destination);
  const char* text = reinterpret_cast<const char*>(file->data + file->position);
  int result = std::sscanf(text, format, destination);
  // Consume the blanks in front and the first word, as the stdio read of "%s" does.
  int32_t pos = file->position;
  while (pos < file->size && file->data[pos] <= 32) ++pos;
  const unsigned char* t = file->data + file->position;
  while (*t && ScanSpace(*t)) ++t;
  int token = 0;
  while (t[token] && !ScanSpace(t[token]) && token < kMaxScanToken) ++token;
  int64_t next = int64_t(pos) + token;
  file->position = static_cast<int32_t>(next > file->size ? file->size : next);
  return result;
}

int vfputc(int character, VirtualFile* file) {
  if (file->kind == VirtualFileKind::Loose) return std::fputc(character, file->stream);
  return 0;
}

size_t vfwrite(const void* buffer, size_t elementSize, size_t count, VirtualFile* file) {
  if (file->kind == VirtualFileKind::Loose) return std::fwrite(buffer, elementSize, count, file->stream);
  return 0;
}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : status_(other.status_), data_(other.data_), size_(other.size_) {
  other.status_ = WholeRead::Missing;
  other.data_ = nullptr;
  other.size_ = 0;
}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    status_ = other.status_;
    data_ = other.data_;
    size_ = other.size_;
    other.status_ = WholeRead::Missing;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

FileBytes::~FileBytes() { std::free(data_); }

unsigned char* FileBytes::release() {
  unsigned char* data = data_;
  data_ = nullptr;
  size_ = 0;
  return data;
}

int32_t IssueFileLimit(const char* name) {
  constexpr int32_t kMiB = 1 << 20;
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  if (!dot) return 256 * kMiB;
  struct Kind {
    const char* extension;
    int32_t limit;
  };
  static const Kind kinds[] = {
      {".aua", 16 * kMiB},  {".txt", 16 * kMiB},   {".3vs", 16 * kMiB},  {".cfg", 4 * kMiB},
      {".jpg", 128 * kMiB}, {".jpeg", 128 * kMiB}, {".png", 128 * kMiB}, {".bmp", 128 * kMiB},
      {".ttf", 64 * kMiB},  {".ttc", 64 * kMiB},   {".otf", 64 * kMiB},  {".fnt", 64 * kMiB},
  };
  for (const Kind& k : kinds)
    if (EqualNoCase(dot, k.extension)) return k.limit;
  return 256 * kMiB;
}

FileBytes vfreadall(VirtualFile* file, int32_t limit) {
  if (!file) return FileBytes(WholeRead::Missing);
  if (limit < 0) limit = 0;
  if (limit > kWholeFileLimit) limit = kWholeFileLimit;
  if (limit > IssueFileLimit(file->name)) limit = IssueFileLimit(file->name);
  if (file->kind == VirtualFileKind::Entry) {
    if (file->size > limit) return FileBytes(WholeRead::TooLarge);
    FileBytes whole(file->data, file->size);
    file->data = nullptr;
    file->size = 0;
    file->position = 0;
    return whole;
  }
  unsigned char* data = nullptr;
  size_t size = 0;
  switch (platform::ReadHostStream(file->stream, size_t(limit), &data, &size)) {
    case platform::HostRead::Ok: return FileBytes(data, static_cast<int32_t>(size));
    case platform::HostRead::TooLarge: return FileBytes(WholeRead::TooLarge);
    case platform::HostRead::OutOfMemory: return FileBytes(WholeRead::OutOfMemory);
    case platform::HostRead::Missing:
    case platform::HostRead::Failed: break;
  }
  return FileBytes(WholeRead::Failed);
}

FileBytes ReadWholeFile(const char* name, int32_t limit) {
  VirtualFile* file = name ? vfopen(name, "rb") : nullptr;
  if (!file) return FileBytes(WholeRead::Missing);
  FileBytes whole = vfreadall(file, limit);
  vfclose(file);
  return whole;
}

VirtualFile* OpenMemoryFile(const void* bytes, int32_t size, const char* name) {
  if (size < 0) return nullptr;
  auto* data = static_cast<unsigned char*>(std::malloc(size_t(size) + 1));
  if (!data) return nullptr;
  if (size) std::memcpy(data, bytes, size_t(size));
  data[size] = 0;
  return EntryHandle(data, size, 0, name ? name : "");
}

}  // namespace kova
