// The files section of the platform layer: Windows-style names mapped onto a POSIX file system.
//
// A name uses "\" or "/" between components. Each component is looked up in its
// folder: the exact spelling first, else the first entry (in byte order, so the
// choice does not depend on the order readdir delivers) that equals it without
// regard to ASCII case. A name that begins with a separator starts at the root.
// Whole files are written through an exclusive temporary file beside the target that
// is renamed over it once complete, and read whole under a size limit (the one reader of
// whole host files, for the vfs, the headless script and the tools). Shared by both backends.
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kova::platform {

namespace {

// Compares `a` and `b` up to the end of either without regard to ASCII case; false at the first
// difference, else true with both left at the first unequal position (an end on one side at least).
bool SameNoCaseUntilEnd(const char*& a, const char*& b) {
  const auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
  for (; *a && *b; ++a, ++b)
    if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b))) return false;
  return true;
}

}  // namespace

bool EqualNoCase(const char* a, const char* b) { return SameNoCaseUntilEnd(a, b) && *a == *b; }

bool StartsWithNoCase(const char* text, const char* prefix) {
  return SameNoCaseUntilEnd(text, prefix) && *prefix == 0;
}

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

struct SplitName {
  bool absolute = false;
  std::vector<std::string> parts;
  bool trailingSeparator = false;
};

SplitName Split(const char* name) {
  SplitName out;
  out.absolute = IsSeparator(name[0]);
  std::string cur;
  for (const char* p = name; *p; ++p) {
    if (IsSeparator(*p)) {
      if (!cur.empty()) out.parts.push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  }
  if (!cur.empty()) out.parts.push_back(cur);
  size_t len = std::strlen(name);
  out.trailingSeparator = len > 0 && IsSeparator(name[len - 1]);
  return out;
}

std::string Join(const std::string& folder, const std::string& part) {
  if (folder.empty()) return part;
  if (folder == "/") return "/" + part;
  return folder + "/" + part;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of `folder` that `part` names: exact spelling if present, else the
// smallest case-insensitive match; when `wantFolder`, only folders count. Empty
// when nothing matches.
std::string MatchComponent(const std::string& folder, const std::string& part, bool wantFolder) {
  if (part == "." || part == "..") return part;
  std::string exact = Join(folder, part);
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0 && (!wantFolder || IsDirectory(exact))) return part;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::string();
  std::string best;
  while (struct dirent* e = readdir(dir)) {
    if (!EqualNoCase(e->d_name, part.c_str())) continue;
    if (!best.empty() && std::strcmp(e->d_name, best.c_str()) >= 0) continue;
    if (wantFolder && !IsDirectory(Join(folder, e->d_name))) continue;
    best = e->d_name;
  }
  closedir(dir);
  return best;
}

// Resolves every component of `split` but the last into the real folder path.
// False when a folder along the way does not exist.
bool ResolveFolders(const SplitName& split, std::string* folder) {
  *folder = split.absolute ? "/" : "";
  for (size_t i = 0; i + 1 < split.parts.size(); ++i) {
    std::string match = MatchComponent(*folder, split.parts[i], true);
    if (match.empty()) return false;
    *folder = Join(*folder, match);
  }
  return true;
}

// Opens `path` with a stdio `mode` as the file layer takes it: only a regular file (no folder,
// FIFO, device or socket; opened without blocking, so a FIFO never hangs the open), and a write
// never goes through a link in the last component.
FILE* OpenNotFolder(const std::string& path, const char* mode) {
  const bool plus = std::strchr(mode, '+') != nullptr;
  int flags = O_CLOEXEC | O_NONBLOCK;
  if (mode[0] == 'r') {
    flags |= plus ? O_RDWR : O_RDONLY;
  } else if (mode[0] == 'w') {
    flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | O_NOFOLLOW;
  } else if (mode[0] == 'a') {
    flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND | O_NOFOLLOW;
  } else {
    errno = EINVAL;
    return nullptr;
  }
  if (plus) flags |= O_NOFOLLOW;
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int why = (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) ? EISDIR : EINVAL;
    close(fd);
    errno = why;
    return nullptr;
  }
  const int now = fcntl(fd, F_GETFL);
  if (now < 0 || fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, mode);
  if (!f) {
    const int why = errno;
    close(fd);
    errno = why;
  }
  return f;
}

// A single file name: no separator, not empty, not "." or "..".
bool IsPlainName(const char* name) {
  if (!name || !name[0] || !std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
  for (const char* p = name; *p; ++p)
    if (IsSeparator(*p)) return false;
  return true;
}

// Opens the folder `name` (Windows form; "" the working folder) for the *at calls,
// refusing a link as its last component. -1 when it is missing or refused; `path`
// gets its real path for the component matching.
int OpenFolderNoLink(const char* name, std::string* path) {
  *path = ".";
  if (name && name[0]) {
    SplitName split = Split(name);
    if (split.parts.empty()) {
      *path = split.absolute ? "/" : ".";
    } else {
      std::string parent;
      if (!ResolveFolders(split, &parent)) return -1;
      std::string match = MatchComponent(parent, split.parts.back(), true);
      if (match.empty()) return -1;
      *path = Join(parent, match);
    }
  }
  return open(path->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Tries for a fresh temporary name when an earlier one (or something planted) is in the way.
constexpr int kTemporaryNameTries = 100;

}  // namespace

FILE* OpenFile(const char* name, const char* mode) {
  if (!name || !mode || !name[0]) return nullptr;
  SplitName split = Split(name);
  if (split.parts.empty() || split.trailingSeparator) return nullptr;
  bool reading = mode[0] == 'r';
  std::string direct = (split.absolute ? "/" : "");
  for (size_t i = 0; i < split.parts.size(); ++i)
    direct = (i == 0) ? direct + split.parts[i] : direct + "/" + split.parts[i];
  // The exact spelling, when it exists, is what every component would match first.
  if (reading) {
    if (FILE* f = OpenNotFolder(direct, mode)) return f;
  }
  std::string folder;
  if (!ResolveFolders(split, &folder)) return nullptr;
  std::string match = MatchComponent(folder, split.parts.back(), false);
  if (match.empty()) {
    if (reading) return nullptr;
    match = split.parts.back();
  }
  return OpenNotFolder(Join(folder, match), mode);
}

std::string ResolvePath(const char* name) {
  if (!name || !name[0]) return std::string();
  SplitName split = Split(name);
  if (split.parts.empty()) return split.absolute ? "/" : ".";
  std::string folder;
  if (!ResolveFolders(split, &folder)) return std::string();
  std::string match = MatchComponent(folder, split.parts.back(), split.trailingSeparator);
  if (match.empty()) return std::string();
  return Join(folder, match);
}

bool MakeFolder(const char* name) {
  if (!name || !name[0]) return false;
  SplitName split = Split(name);
  if (split.parts.empty()) return split.absolute;
  std::string folder;
  if (!ResolveFolders(split, &folder)) return false;
  std::string match = MatchComponent(folder, split.parts.back(), true);
  if (!match.empty()) return true;
  std::string path = Join(folder, split.parts.back());
  if (mkdir(path.c_str(), 0777) == 0) return true;
  return IsDirectory(path);
}

bool WriteWholeFile(const char* folder, const char* name, const std::string& bytes) {
  if (!IsPlainName(name)) return false;
  std::string folderPath;
  int dir = OpenFolderNoLink(folder, &folderPath);
  if (dir < 0) return false;
  std::string target = MatchComponent(folderPath, name, false);
  if (target.empty()) target = name;
  struct stat st;
  bool ok = !(fstatat(dir, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode));
  std::string temp;
  int fd = -1;
  for (int i = 0; ok && fd < 0 && i < kTemporaryNameTries; ++i) {
    temp = std::string(name) + ".kova-tmp" + (i ? std::to_string(i) : std::string());
    fd = openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) ok = false;
  }
  if (fd < 0) ok = false;
  if (ok) {
    ok = WriteAll(fd, bytes.data(), bytes.size());
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    // The target is looked at again: a link may have been put there meanwhile.
    if (ok) ok = !(fstatat(dir, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode));
    if (ok) ok = renameat(dir, temp.c_str(), dir, target.c_str()) == 0;
    if (!ok)
      unlinkat(dir, temp.c_str(), 0);
    else
      fsync(dir);  // the rename itself reaches the disk; a failure here loses nothing
  }
  int saved = errno;
  close(dir);
  errno = saved;
  return ok;
}

FileSlot CheckFileSlot(const char* folder, const char* name, const std::string& bytes) {
  if (!IsPlainName(name)) return FileSlot::Refused;
  std::string folderPath;
  int dir = OpenFolderNoLink(folder, &folderPath);
  if (dir < 0) return FileSlot::Refused;
  std::string target = MatchComponent(folderPath, name, false);
  FileSlot slot = FileSlot::Free;
  struct stat st;
  if (!target.empty() && fstatat(dir, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    slot = FileSlot::Refused;
  } else if (!target.empty()) {
    slot = FileSlot::Taken;
    int fd = openat(dir, target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_size) == bytes.size()) {
      std::string have(bytes.size(), '\0');
      size_t got = 0;
      while (got < have.size()) {
        ssize_t n = read(fd, &have[got], have.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      if (got == have.size() && have == bytes) slot = FileSlot::Same;
    }
    if (fd >= 0) close(fd);
  }
  close(dir);
  return slot;
}

std::string OpenedFilePath(FILE* stream) {
  if (!stream) return std::string();
  char link[64], real[PATH_MAX + 1];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(stream));
  ssize_t n = readlink(link, real, PATH_MAX);
  if (n <= 0 || real[0] != '/') return std::string();
  return std::string(real, static_cast<size_t>(n));
}

bool InsideWorkingFolder(FILE* stream) {
  char cwd[PATH_MAX];
  const std::string real = OpenedFilePath(stream);
#ifdef __EMSCRIPTEN__
  // The browser's file system is the page's own, filled from the site's manifest: it holds no
  // link out of the issue, and a file whose path it cannot tell is still the issue's.
  if (real.empty()) return stream != nullptr;
#endif
  if (real.empty() || !getcwd(cwd, sizeof cwd)) return false;
  std::string folder = cwd;
  if (folder != "/") folder += "/";
  return real.compare(0, folder.size(), folder) == 0;
}

PathKind KindOfPath(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return PathKind::Missing;
  return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::File;
}

std::string AbsolutePath(const std::string& path) {
  if (char* real = path.empty() ? nullptr : realpath(path.c_str(), nullptr)) {
    std::string out(real);
    std::free(real);
    return out;
  }
  std::string out = path;
  if (out.empty() || out[0] != '/') {
    std::vector<char> cwd(4096);
    while (!getcwd(cwd.data(), cwd.size())) {
      if (errno != ERANGE || cwd.size() > (1u << 20)) return out;
      cwd.resize(cwd.size() * 2);
    }
    out = Join(cwd.data(), out);
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

HostRead ReadHostStream(FILE* stream, size_t limit, unsigned char** data, size_t* size) {
  *data = nullptr;
  *size = 0;
  // The reported size only sizes the first buffer; a file already too large is not read.
  long hint = 0;
  if (std::fseek(stream, 0, SEEK_END) == 0) hint = std::ftell(stream);
  if (std::fseek(stream, 0, SEEK_SET) != 0) return HostRead::Failed;
  if (hint > 0 && static_cast<unsigned long>(hint) > limit) {
    errno = EFBIG;
    return HostRead::TooLarge;
  }
  if (hint < 0) hint = 0;
  // One byte past the limit is asked for so that a file longer than it shows itself.
  const size_t most = limit + 1;
  size_t capacity = static_cast<size_t>(hint) + 1;
  auto* bytes = static_cast<unsigned char*>(std::malloc(capacity + 1));
  if (!bytes) {
    errno = ENOMEM;
    return HostRead::OutOfMemory;
  }
  size_t used = 0;
  for (;;) {
    const size_t want = capacity - used;
    errno = 0;
    const size_t got = std::fread(bytes + used, 1, want, stream);
    used += got;
    if (got < want) {
      if (std::ferror(stream)) {
        if (errno == 0) errno = EIO;
        std::free(bytes);
        return HostRead::Failed;
      }
      break;  // the end
    }
    if (used >= most) break;
    // The file grew since its size was asked: read on in doubling steps.
    size_t next = capacity < most / 2 ? capacity * 2 : most;
    if (next < 4096 && most > 4096) next = 4096;
    if (next > most) next = most;
    auto* grown = static_cast<unsigned char*>(std::realloc(bytes, next + 1));
    if (!grown) {
      std::free(bytes);
      errno = ENOMEM;
      return HostRead::OutOfMemory;
    }
    bytes = grown;
    capacity = next;
  }
  if (used > limit) {
    std::free(bytes);
    errno = EFBIG;
    return HostRead::TooLarge;
  }
  bytes[used] = 0;
  *data = bytes;
  *size = used;
  return HostRead::Ok;
}

namespace {

// ReadHostFile into any byte container that can be built from a range.
template <typename Bytes>
HostRead ReadHostFileInto(const std::string& path, size_t limit, Bytes* out) {
  out->clear();
  FILE* f = OpenNotFolder(path, "rb");
  if (!f) return HostRead::Missing;
  unsigned char* data = nullptr;
  size_t size = 0;
  const HostRead result = ReadHostStream(f, limit, &data, &size);
  const int saved = errno;
  std::fclose(f);
  errno = saved;
  if (result == HostRead::Ok) out->assign(data, data + size);
  std::free(data);
  return result;
}

}  // namespace

HostRead ReadHostFile(const std::string& path, size_t limit, std::string* bytes) {
  return ReadHostFileInto(path, limit, bytes);
}

HostRead ReadHostFile(const std::string& path, size_t limit, std::vector<unsigned char>* bytes) {
  return ReadHostFileInto(path, limit, bytes);
}

namespace {

std::string RealOrEmpty(const std::string& path) {
  char* real = realpath(path.empty() ? "." : path.c_str(), nullptr);
  if (!real) return std::string();
  std::string out(real);
  std::free(real);
  return out;
}

// True when `path` (absolute, links resolved) is `folder` or lies below it.
bool Below(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.empty()) return false;
  if (folder == "/") return true;
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string ParentOf(const std::string& prefix) {
  size_t cut = prefix.find_last_of('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : prefix.substr(0, cut);
}

// The path's folder and last component ("." when there is no folder); false for a path that
// names no file (empty, or ending in "/", "." or "..").
bool SplitOutput(const std::string& path, std::string* folder, std::string* name) {
  if (path.empty() || path.back() == '/') return false;
  size_t cut = path.find_last_of('/');
  *name = cut == std::string::npos ? path : path.substr(cut + 1);
  *folder = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
  return *name != "." && *name != "..";
}

}  // namespace

std::string PrintableName(const std::string& text) {
  std::string out;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

OutputRules ToolOutputRules(const std::string& issue) {
  OutputRules rules;
  rules.issueFolders.push_back(".");
  if (!issue.empty()) rules.issueFolders.push_back(issue);
  return rules;
}

std::string OutputProblem(const std::string& path, const OutputRules& rules) {
  const std::string shown = PrintableName(path);
  std::string folder, name;
  if (!SplitOutput(path, &folder, &name)) return shown + " names no file";
  std::vector<std::string> issues;
  for (const std::string& f : rules.issueFolders) {
    std::string real = RealOrEmpty(f);
    if (!real.empty()) issues.push_back(real);
  }
  // Every prefix of the path as written, so "a/../b" is looked at as the kernel walks it.
  std::vector<size_t> ends;
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/' && path[i - 1] != '/') ends.push_back(i);
  ends.push_back(path.size());
  for (size_t k = 0; k < ends.size(); ++k) {
    const std::string prefix = path.substr(0, ends[k]);
    const bool last = k + 1 == ends.size();
    struct stat st;
    if (lstat(prefix.c_str(), &st) != 0) {
      if (errno == ENOENT && last) return "";
      if (errno == ENOENT) return "the folder " + PrintableName(prefix) + " does not exist";
      return PrintableName(prefix) + ": " + std::strerror(errno);
    }
    if (S_ISLNK(st.st_mode)) {
      if (last) return shown + " is a symbolic link: nothing is written through a link";
      if (k + 2 == ends.size() && !rules.folderMayBeLink)
        return "the folder " + PrintableName(prefix) +
               " is a symbolic link: nothing is written through a link";
      const std::string holder = RealOrEmpty(ParentOf(prefix));
      for (const std::string& issue : issues)
        if (Below(holder, issue))
          return "the folder " + PrintableName(prefix) +
                 " is a symbolic link inside the issue: nothing is written through a link";
    } else if (last && !S_ISREG(st.st_mode)) {
      return shown + (S_ISDIR(st.st_mode) ? " is a folder" : " is no regular file") + ": not written";
    } else if (!last && !S_ISDIR(st.st_mode)) {
      return "the folder " + PrintableName(prefix) + " is no folder";
    }
  }
  return "";
}

std::string OutputFolderProblem(const std::string& folder, const OutputRules& rules) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  if (f.empty()) return "no folder named";
  struct stat st;
  if (lstat(f.c_str(), &st) != 0) {
    // Not there yet: it will be made where the path leads, which must pass as a new file would.
    if (errno == ENOENT) return OutputProblem(f, rules);
    return PrintableName(f) + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) return PrintableName(f) + " is no folder";
  return OutputProblem(f + "/.kova-folder-check", rules);
}

OutputFile::~OutputFile() { Abandon(); }

void OutputFile::Abandon() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (dir_ >= 0) {
    if (!temp_.empty()) unlinkat(dir_, temp_.c_str(), 0);
    close(dir_);
  }
  dir_ = -1;
  temp_.clear();
}

bool OutputFile::Open(const std::string& path, const OutputRules& rules, std::string* error) {
  Abandon();
  path_ = path;
  noReplace_ = rules.noReplace;
  durable_ = rules.durable;
  const std::string problem = OutputProblem(path, rules);
  if (!problem.empty()) {
    *error = problem;
    errno = EPERM;
    return false;
  }
  std::string folder;
  SplitOutput(path, &folder, &name_);
  dir_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (rules.folderMayBeLink ? 0 : O_NOFOLLOW));
  if (dir_ < 0) {
    *error = "cannot write " + PrintableName(path) + ": " + std::strerror(errno);
    return false;
  }
  int fd = -1;
  for (int i = 0; fd < 0 && i < kTemporaryNameTries; ++i) {
    temp_ = "." + name_ + ".kova-tmp" + (i ? std::to_string(i) : std::string());
    fd = openat(dir_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int why = errno;
    temp_.clear();
    *error = "cannot write " + PrintableName(path) + ": " + std::strerror(why);
    Abandon();
    errno = why;
    return false;
  }
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    close(fd);
    *error = "cannot write " + PrintableName(path) + ": " + std::strerror(errno);
    Abandon();
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (!stream_ || dir_ < 0) {
    *error = "cannot write " + PrintableName(path_) + ": not open";
    return false;
  }
  errno = 0;
  bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
  ok = ok && (!durable_ || fsync(fileno(stream_)) == 0);
  int why = errno ? errno : EIO;
  FILE* f = stream_;
  stream_ = nullptr;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    why = errno;
  }
  // The target is looked at again: a link may have been put there meanwhile.
  struct stat st;
  if (ok && fstatat(dir_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode) || noReplace_) {
      *error = noReplace_ ? PrintableName(path_) + " exists already: not written"
                          : PrintableName(path_) + " is a symbolic link or no regular file: not written";
      Abandon();
      errno = EEXIST;
      return false;
    }
  }
  if (ok) {
    if (noReplace_) {
      // linkat fails when the name is taken, so nothing is replaced even by a race.
      ok = linkat(dir_, temp_.c_str(), dir_, name_.c_str(), 0) == 0;
      if (!ok) why = errno;
    } else {
      ok = renameat(dir_, temp_.c_str(), dir_, name_.c_str()) == 0;
      if (!ok)
        why = errno;
      else
        temp_.clear();
    }
  }
  if (!ok) {
    *error = "cannot write " + PrintableName(path_) + ": " + std::strerror(why) +
             (why == ENOSPC ? " (the disk is full)" : "");
    Abandon();
    errno = why;
    return false;
  }
  if (durable_) fsync(dir_);  // the rename itself reaches the disk; a failure here loses nothing
  Abandon();                  // closes the folder (and removes the temporary's second name after a link)
  return true;
}

bool WriteHostFile(const std::string& path, const void* bytes, size_t size, const OutputRules& rules,
                   std::string* error) {
  int why = 0;
  {
    OutputFile out;
    if (!out.Open(path, rules, error)) return false;
    if (!size || std::fwrite(bytes, 1, size, out.stream()) == size) return out.Commit(error);
    why = errno ? errno : EIO;
  }  // the temporary is removed here
  *error = "cannot write " + PrintableName(path) + ": " + std::strerror(why) +
           (why == ENOSPC ? " (the disk is full)" : "");
  errno = why;
  return false;
}

bool InSystemFontFolder(const std::string& realPath) {
  std::vector<std::string> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
  const char* home = std::getenv("HOME");
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') folders.push_back(std::string(data) + "/fonts");
  if (home && home[0] == '/') {
    folders.push_back(std::string(home) + "/.local/share/fonts");
    folders.push_back(std::string(home) + "/.fonts");
  }
  for (const std::string& f : folders) {
    const std::string real = RealOrEmpty(f);
    if (Below(realPath, real)) return true;
  }
  return false;
}

bool IsLinkPath(const std::string& path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool SetWorkingFolder(const std::string& path) {
  return !path.empty() && KindOfPath(path) == PathKind::Folder && chdir(path.c_str()) == 0;
}

}  // namespace kova::platform
