// kovatool pack, list and cat: making, inspecting and reading the data archive.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "vfs/archive.h"
#include "vfs/archive_writer.h"
#include "vfs/rar/rar.h"
#include "vfs/vfs.h"

namespace kova::tool {
namespace fs = std::filesystem;

namespace {

bool ReadWholeFile(const fs::path& path, std::vector<unsigned char>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

std::string Lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

}  // namespace

int Pack(int argc, char** argv) {
  const char* dir = nullptr;
  const char* output = nullptr;
  bool extra = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
      output = argv[++i];
    } else if (!dir) {
      dir = argv[i];
    } else {
      extra = true;
    }
  }
  if (!dir || !output || extra) {
    std::fprintf(stderr, "usage: kovatool pack DIR -o FILE\n");
    return 2;
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "kovatool pack: %s is not a folder\n", dir);
    return 1;
  }
  fs::path root = fs::canonical(dir, ec);
  fs::path outPath = fs::weakly_canonical(output, ec);
  // Entry name -> file, sorted so the same folder always gives the same archive.
  std::map<std::string, fs::path> files;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    if (fs::weakly_canonical(it->path(), ec) == outPath) continue;
    std::string name = fs::relative(it->path(), root, ec).generic_string();
    for (char& c : name)
      if (c == '/') c = '\\';
    files[name] = it->path();
  }
  if (ec) {
    std::fprintf(stderr, "kovatool pack: cannot read %s: %s\n", dir, ec.message().c_str());
    return 1;
  }
  std::vector<PackItem> items;
  std::map<std::string, std::string> seen;
  for (const auto& [name, path] : files) {
    if (name.size() > size_t(kArchiveNameCapacity - 1)) {
      std::fprintf(stderr, "kovatool pack: entry name \"%s\" is longer than %d characters\n", name.c_str(),
                   kArchiveNameCapacity - 1);
      return 1;
    }
    auto [at, fresh] = seen.emplace(Lowered(name), name);
    if (!fresh)
      std::fprintf(stderr, "kovatool pack: warning: \"%s\" hides \"%s\" (names ignore case)\n",
                   at->second.c_str(), name.c_str());
    PackItem item;
    item.name = name;
    if (!ReadWholeFile(path, &item.bytes)) {
      std::fprintf(stderr, "kovatool pack: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
    items.push_back(std::move(item));
  }
  std::vector<unsigned char> archive;
  std::string error;
  if (!BuildArchive(items, &archive, &error)) {
    std::fprintf(stderr, "kovatool pack: %s\n", error.c_str());
    return 1;
  }
  // Written beside the target and renamed, so a failed run never leaves half an archive.
  std::string temp = std::string(output) + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  bool ok = f && std::fwrite(archive.data(), 1, archive.size(), f) == archive.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok || std::rename(temp.c_str(), output) != 0) {
    std::fprintf(stderr, "kovatool pack: cannot write %s: %s\n", output, std::strerror(errno));
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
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
      if (e.type == kEntryStored) std::snprintf(type, sizeof type, "stored");
      else if (e.type == kEntryLzrw3) std::snprintf(type, sizeof type, "lzrw3");
      else std::snprintf(type, sizeof type, "%u", e.type);
      std::printf("%s\t%s\t%u\t%u\n", e.name, type, e.storedLength, e.size);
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
      std::printf("%s\t%s\t%llu\t%llu\n", e.name.c_str(), type.c_str(),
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
  OpenDataArchive("data\\kova.dat");
  if (!DataArchiveAvailable()) OpenDataArchive("kova.dat");
  VirtualFile* file = vfopen(argv[1], "rb");
  if (!file) {
    std::fprintf(stderr, "kovatool cat: %s: not found\n", argv[1]);
    return 1;
  }
  vfseek(file, 0, 2);
  int32_t size = vftell(file);
  vfseek(file, 0, 0);
  std::vector<unsigned char> bytes(size > 0 ? size_t(size) : 0);
  size_t got = bytes.empty() ? 0 : vfread(bytes.data(), 1, bytes.size(), file);
  vfclose(file);
  if (size < 0 || got != bytes.size()) {
    std::fprintf(stderr, "kovatool cat: %s: read error\n", argv[1]);
    return 1;
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
    std::fprintf(stderr, "kovatool cat: cannot write to stdout\n");
    return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace kova::tool
