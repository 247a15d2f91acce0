// kovatool pack, unpack, list and cat: making, opening, inspecting and reading the data archive
// (the rules over an author's text, .kovaignore and --from-utf8, are in pack_rules.h).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "commands.h"
#include "pack_rules.h"
#include "platform/platform.h"
#include "vfs/archive.h"
#include "vfs/archive_writer.h"
#include "vfs/rar/rar.h"
#include "vfs/vfs.h"

namespace kova::tool {
namespace fs = std::filesystem;

int Pack(int argc, char** argv) {
  const char* dir = nullptr;
  const char* output = nullptr;
  bool extra = false, fromUtf8 = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
      output = argv[++i];
    } else if (!std::strcmp(argv[i], "--from-utf8")) {
      fromUtf8 = true;
    } else if (!dir && argv[i][0] != '-') {
      dir = argv[i];
    } else {
      extra = true;
    }
  }
  if (!dir || !output || extra) {
    std::fprintf(stderr, "usage: kovatool pack DIR -o FILE [--from-utf8]\n");
    return 2;
  }
  return PackFolder(dir, output, fromUtf8, true);
}

int PackFolder(const char* dir, const char* output, bool fromUtf8, bool summary) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "kovatool pack: %s is not a folder\n", dir);
    return 1;
  }
  fs::path root = fs::canonical(dir, ec);
  fs::path outPath = fs::weakly_canonical(output, ec);
  Exclusions exclusions;
  std::string error;
  if (!exclusions.Load(root, &error)) {
    std::fprintf(stderr, "kovatool pack: %s\n", error.c_str());
    return 1;
  }
  // Entry name -> file, sorted so the same folder always gives the same archive; the key is
  // the name as the reader compares it (case ignored), so two files that would meet in one
  // entry are found.
  struct Source {
    std::string name;  // entry name
    std::string relative;
    fs::path path;
  };
  std::map<std::string, Source> files;
  std::vector<std::pair<std::string, std::string>> leftOut;  // name, reason
  std::vector<std::string> clashes;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // The name as it stands in the folder (never through a link: a link to ~/.ssh/id_rsa is
    // "photo.jpg" here, and stays out below).
    std::string relative = it->path().lexically_relative(root).generic_string();
    std::error_code kind;  // a link that leads nowhere is no error of the walk
    const bool link = it->is_symlink(kind);
    if (link) {
      // A link is packed only when it leads to a regular file inside the issue.
      std::string real = platform::AbsolutePath(it->path().string());
      const std::string base = root.string() == "/" ? "/" : root.string() + "/";
      const bool inside = real.compare(0, base.size(), base) == 0;
      if (!inside) {
        leftOut.emplace_back(relative, "a link out of the issue");
        continue;
      }
      if (!fs::is_regular_file(it->path(), kind)) {
        leftOut.emplace_back(relative,
                             fs::is_directory(it->path(), kind) ? "a link to a folder" : "no regular file");
        continue;
      }
    }
    const bool folder = !link && it->is_directory(kind);
    if (!folder && !it->is_regular_file(kind)) {
      leftOut.emplace_back(relative, "no regular file (a FIFO, device or socket)");
      continue;
    }
    if (!folder && fs::weakly_canonical(it->path(), ec) == outPath) continue;
    std::string why = exclusions.Reason(relative, folder);
    if (!why.empty()) {
      leftOut.emplace_back(relative + (folder ? "/" : ""), why);
      if (folder) it.disable_recursion_pending();
      continue;
    }
    if (folder) continue;
    // The reader looks up a loose name in the folder, then in data\, then in the archive: a
    // file of data/ is that name inside the archive, not "data\name" (which nothing looks up).
    std::string name = relative;
    if (name.size() > 5 && Lowered(name.substr(0, 5)) == "data/") name.erase(0, 5);
    for (char& c : name)
      if (c == '/') c = '\\';
    auto [at, fresh] = files.emplace(Lowered(name), Source{name, relative, it->path()});
    if (!fresh)
      clashes.push_back("\"" + at->second.relative + "\" and \"" + relative + "\" both become the entry \"" +
                        name + "\" (entry names ignore case and '\\' separates folders): rename one");
  }
  if (ec) {
    std::fprintf(stderr, "kovatool pack: cannot read %s: %s\n", dir, ec.message().c_str());
    return 1;
  }
  for (const std::string& c : clashes)
    std::fprintf(stderr, "kovatool pack: %s\n", platform::PrintableName(c).c_str());
  if (!clashes.empty()) return 1;

  std::vector<PackItem> items;
  std::vector<std::string> converted;
  bool outsideLatin1 = false;
  uint64_t total = 0;
  for (const auto& entry : files) {
    const Source& source = entry.second;
    if (source.name.size() > size_t(kArchiveNameCapacity - 1)) {
      std::fprintf(stderr, "kovatool pack: entry name \"%s\" is longer than %d characters\n",
                   source.name.c_str(), kArchiveNameCapacity - 1);
      return 1;
    }
    PackItem item;
    item.name = source.name;
    if (platform::ReadHostFile(source.path.string(), size_t(kWholeFileLimit), &item.bytes) !=
        platform::HostRead::Ok) {
      std::fprintf(stderr, "kovatool pack: cannot read %s: %s\n", source.path.c_str(), std::strerror(errno));
      return 1;
    }
    if (fromUtf8 && IsIssueText(source.name)) {
      std::vector<std::string> outside;
      if (ConvertFromUtf8(&item.bytes, &outside)) converted.push_back(source.relative);
      for (const std::string& o : outside)
        std::fprintf(stderr, "kovatool pack: %s:%s\n", source.relative.c_str(), o.c_str());
      outsideLatin1 |= !outside.empty();
    }
    total += item.bytes.size();
    items.push_back(std::move(item));
  }
  if (outsideLatin1) {
    std::fprintf(
        stderr,
        "kovatool pack: the reader shows ISO 8859-1 only: replace those characters; nothing written\n");
    return 1;
  }
  std::vector<unsigned char> archive;
  if (!BuildArchive(items, &archive, &error)) {
    std::fprintf(stderr, "kovatool pack: %s\n", error.c_str());
    return 1;
  }
  // Written as the reader's saves are: beside the target, never through a link, renamed last, so
  // a failed run never leaves half an archive.
  std::string written;
  if (!platform::WriteHostFile(output, archive.data(), archive.size(), platform::ToolOutputRules(dir),
                               &written)) {
    std::fprintf(stderr, "kovatool pack: %s\n", written.c_str());
    return 1;
  }

  // The summary: what went in, how it was stored, what stayed out and why.
  if (!summary) return 0;
  size_t packed = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    // The directory record of each entry: its type tells whether LZRW3 made it shorter.
    const unsigned char* record = archive.data() + archive.size() - (items.size() - i) * kArchiveRecordSize;
    packed += record[4] == kEntryLzrw3;
  }
  std::printf("%s: %zu entries (%zu packed, %zu stored as they are), %llu bytes of files in %zu bytes\n",
              output, items.size(), packed, items.size() - packed, static_cast<unsigned long long>(total),
              archive.size());
  for (const std::string& name : converted)
    std::printf("converted from UTF-8 to ISO 8859-1: %s\n", platform::PrintableName(name).c_str());
  if (!leftOut.empty()) {
    std::printf("left out:\n");
    for (const auto& [name, why] : leftOut)
      std::printf("  %s  (%s)\n", platform::PrintableName(name).c_str(), why.c_str());
  }
  return 0;
}

// A name as it may be printed to a terminal: control characters escaped.
std::string Shown(const std::string& name) { return platform::PrintableName(name); }

int Unpack(int argc, char** argv) {
  const char* input = nullptr;
  const char* dir = nullptr;
  bool extra = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc)
      dir = argv[++i];
    else if (!input && argv[i][0] != '-')
      input = argv[i];
    else
      extra = true;
  }
  if (!input || !dir || extra) {
    std::fprintf(stderr, "usage: kovatool unpack ARCHIVE -o DIR\n");
    return 2;
  }
  FILE* f = std::fopen(input, "rb");
  if (!f) {
    std::fprintf(stderr, "kovatool unpack: cannot open %s: %s\n", Shown(input).c_str(), std::strerror(errno));
    return 1;
  }
  std::error_code ec;
  uint64_t size = fs::file_size(input, ec);
  // The reader's own archive, or a RAR 2.x archive, which it also takes as its data archive. A
  // RAR archive is walked once into an index: every entry is then extracted from it directly.
  ArchiveHeader header;
  std::vector<ArchiveEntry> directory;
  RarIndex rar;
  struct Entry {
    std::string name;
    size_t index;  // in directory or rar.entries()
    bool folder;   // a RAR folder entry
    std::string target;
  };
  std::vector<Entry> entries;
  const bool crdata = !ec && ReadArchiveDirectory(f, size, &header, &directory);
  if (crdata) {
    entries.reserve(directory.size());
    for (size_t i = 0; i < directory.size(); ++i) entries.push_back({directory[i].name, i, false, {}});
  } else if (rar.OpenPath(input) == RarError::kOk && !rar.entries().empty()) {
    const std::vector<RarEntry>& list = rar.entries();
    entries.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) entries.push_back({list[i].name, i, list[i].directory, {}});
  } else {
    std::fclose(f);
    std::fprintf(stderr,
                 "kovatool unpack: %s is no CRDATA00 or RAR 2.x archive, or its directory is damaged\n",
                 Shown(input).c_str());
    return 1;
  }
  // Every name is checked before anything is written: a name that would leave DIR refuses the
  // whole archive. Of two entries the reader cannot tell apart, it reads the first.
  std::vector<Entry> targets;
  std::unordered_map<std::string, std::string> seen;
  seen.reserve(entries.size());
  bool refused = false;
  for (Entry& e : entries) {
    std::vector<std::string> parts = EntryPath(e.name);
    if (parts.empty()) {
      std::fprintf(stderr, "kovatool unpack: entry \"%s\" would be written outside %s: refused\n",
                   Shown(e.name).c_str(), Shown(dir).c_str());
      refused = true;
      continue;
    }
    e.target = dir;
    std::string key;
    for (const std::string& p : parts) {
      e.target += "/" + p;
      key += Lowered(p) + "/";
    }
    if (e.folder) {
      targets.push_back(e);
      continue;
    }
    auto [at, fresh] = seen.emplace(key, e.name);
    if (!fresh) {
      std::fprintf(stderr,
                   "kovatool unpack: warning: entry \"%s\" is hidden by \"%s\" (the reader reads the first): "
                   "not written\n",
                   Shown(e.name).c_str(), Shown(at->second).c_str());
      continue;
    }
    targets.push_back(e);
  }
  // The bytes each entry keeps in the file: no two may share any (pack never writes that; an
  // archive that does could unpack a few bytes into gigabytes).
  if (!refused) {
    struct Span {
      uint64_t begin, end;
      size_t entry;
    };
    std::vector<Span> spans;
    for (const Entry& e : targets) {
      if (e.folder) continue;
      uint64_t begin, length;
      if (crdata) {
        const ArchiveEntry& a = directory[e.index];
        begin = a.dataOffset;
        length = a.type == kEntryStored ? a.size : a.storedLength;
      } else {
        begin = rar.DataOffset(e.index);
        length = rar.entries()[e.index].packedSize;
      }
      if (length) spans.push_back({begin, begin + length, e.index});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    for (size_t i = 1; i < spans.size(); ++i) {
      if (spans[i].begin >= spans[i - 1].end) continue;
      const std::string a =
          crdata ? directory[spans[i - 1].entry].name : rar.entries()[spans[i - 1].entry].name;
      const std::string b = crdata ? directory[spans[i].entry].name : rar.entries()[spans[i].entry].name;
      std::fprintf(stderr,
                   "kovatool unpack: entries \"%s\" and \"%s\" share stored bytes (a damaged or hostile "
                   "archive): refused\n",
                   Shown(a).c_str(), Shown(b).c_str());
      refused = true;
      break;
    }
  }
  // Nothing already there is overwritten: DIR is new or empty, and no link.
  if (!refused && platform::IsLinkPath(dir)) {
    std::fprintf(stderr, "kovatool unpack: %s is a symbolic link: unpack into a new folder\n",
                 Shown(dir).c_str());
    refused = true;
  }
  if (!refused && fs::exists(dir, ec) && !(fs::is_directory(dir, ec) && fs::is_empty(dir, ec))) {
    std::fprintf(stderr, "kovatool unpack: %s exists and is not an empty folder: unpack into a new one\n",
                 Shown(dir).c_str());
    refused = true;
  }
  if (refused) {
    std::fclose(f);
    return 1;
  }
  // No write goes through a link below DIR (it is new, but nothing is taken on trust).
  // Each file is put in place by a rename, but not flushed one by one: an unpack of 1e5 files
  // would spend its time waiting for the disk; a failed run is run again into a new folder.
  platform::OutputRules rules = platform::ToolOutputRules(dir);
  rules.durable = false;
  int status = 0;
  size_t files = 0;
  for (const Entry& e : targets) {
    fs::create_directories(e.folder ? fs::path(e.target) : fs::path(e.target).parent_path(), ec);
    if (ec) {
      std::fprintf(stderr, "kovatool unpack: cannot make the folder for %s: %s\n", Shown(e.target).c_str(),
                   ec.message().c_str());
      status = 1;
      if (ec.value() == ENOSPC) break;
      continue;
    }
    if (e.folder) continue;
    std::vector<unsigned char> bytes;
    if (crdata) {
      int32_t length = 0;
      unsigned char* data = ReadEntryFromStream(f, size, directory[e.index], &length);
      if (!data) {
        std::fprintf(stderr, "kovatool unpack: entry \"%s\" is damaged (it does not decode): not written\n",
                     Shown(e.name).c_str());
        status = 1;
        continue;
      }
      bytes.assign(data, data + length);
      std::free(data);
    } else {
      RarPasswordSetting password;
      RarData data;
      RarError error = rar.Extract(e.index, password.data(), password.size(), &data);
      if (error != RarError::kOk) {
        std::fprintf(stderr, "kovatool unpack: entry \"%s\" cannot be read: %s\n", Shown(e.name).c_str(),
                     RarErrorText(error));
        status = 1;
        continue;
      }
      bytes.assign(data.bytes.get(), data.bytes.get() + data.size);
    }
    std::string error;
    if (!platform::WriteHostFile(e.target, bytes.data(), bytes.size(), rules, &error)) {
      std::fprintf(stderr, "kovatool unpack: %s\n", error.c_str());
      status = 1;
      const int why = errno;
      if (why == ENOSPC || why == EDQUOT || why == EFBIG) {
        // Every later entry would fail the same way: one message, and the run ends.
        std::fprintf(stderr, "kovatool unpack: no room left to write (%s): stopped after %zu entries\n",
                     std::strerror(why), files);
        break;
      }
      continue;
    }
    ++files;
  }
  std::fclose(f);
  if (!status)
    std::printf("%s: %zu entries written into %s\n", Shown(input).c_str(), files, Shown(dir).c_str());
  return status;
}

int List(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kovatool list FILE\n");
    return 2;
  }
  FILE* f = std::fopen(argv[1], "rb");
  if (!f) {
    std::fprintf(stderr, "kovatool list: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  std::error_code ec;
  uint64_t size = fs::file_size(argv[1], ec);
  ArchiveHeader header;
  std::vector<ArchiveEntry> directory;
  bool ok = !ec && ReadArchiveDirectory(f, size, &header, &directory);
  std::fclose(f);
  if (ok) {
    for (const ArchiveEntry& e : directory) {
      char type[16];
      if (e.type == kEntryStored)
        std::snprintf(type, sizeof type, "stored");
      else if (e.type == kEntryLzrw3)
        std::snprintf(type, sizeof type, "lzrw3");
      else
        std::snprintf(type, sizeof type, "%u", e.type);
      std::printf("%s\t%s\t%u\t%u\n", Shown(e.name).c_str(), type, e.storedLength, e.size);
    }
    return 0;
  }
  // The reader also takes a RAR 2.x archive as its data archive.
  std::vector<RarEntry> entries;
  if (RarListArchive(argv[1], &entries) == RarError::kOk && !entries.empty()) {
    for (const RarEntry& e : entries) {
      std::string type = e.directory ? "rar-folder" : e.method == 0x30 ? "rar-stored" : "rar-packed";
      if (e.encrypted) type += "+encrypted";
      if (!e.directory && RarCheckEntry(e) != RarError::kOk) type += "+unreadable";
      std::printf("%s\t%s\t%llu\t%llu\n", Shown(e.name).c_str(), type.c_str(),
                  static_cast<unsigned long long>(e.packedSize), static_cast<unsigned long long>(e.size));
    }
    return 0;
  }
  std::fprintf(stderr, "kovatool list: %s is no CRDATA00 or RAR 2.x archive, or its directory is damaged\n",
               argv[1]);
  return 1;
}

int Cat(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kovatool cat NAME\n");
    return 2;
  }
  // The archive as start-up finds it.
  OpenIssueArchive();
  FileBytes bytes = ReadWholeFile(argv[1]);
  if (bytes.status() == WholeRead::Missing) {
    // An entry that is there and does not decode is damaged, not missing.
    std::fprintf(stderr, "kovatool cat: %s: %s\n", Shown(argv[1]).c_str(),
                 ArchiveHasEntry(argv[1]) ? "damaged (the entry is there but does not decode)" : "not found");
    return 1;
  }
  if (!bytes.ok()) {
    std::fprintf(stderr, "kovatool cat: %s: read error\n", Shown(argv[1]).c_str());
    return 1;
  }
  const size_t size = size_t(bytes.size());
  if (size && std::fwrite(bytes.data(), 1, size, stdout) != size) {
    std::fprintf(stderr, "kovatool cat: cannot write to stdout\n");
    return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace kova::tool
