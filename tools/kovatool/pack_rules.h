// The rules of kovatool pack and unpack that read what an issue's author wrote: .kovaignore's
// globs, the UTF-8 to ISO 8859-1 conversion of --from-utf8, and the entry names unpack takes.
// In a header of their own, so that their fuzz target reads them exactly as kovatool does.
#pragma once

#include <fnmatch.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform.h"
#include "vfs/vfs.h"

namespace kova::tool {

inline std::string Lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

inline bool EndsWith(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// What pack leaves out of an issue folder: what is never content (archives, the reader's saved
// articles, dot files, editor backups) and the globs of the folder's .kovaignore.
class Exclusions {
 public:
  // Reads ROOT/.kovaignore if there is one: one glob a line; blank lines and lines starting
  // with '#' are skipped. A glob without '/' matches a name at any depth, one with '/' the path
  // from the issue folder; a trailing '/' makes it match folders only. Case is ignored, as the
  // reader ignores it, and '\' separates folders as in entry names.
  bool Load(const std::filesystem::path& root, std::string* error) {
    std::filesystem::path file = root / ".kovaignore";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return true;
    std::vector<unsigned char> bytes;
    if (platform::ReadHostFile(file.string(), size_t(kWholeFileLimit), &bytes) != platform::HostRead::Ok) {
      *error = "cannot read " + file.string() + ": " + std::strerror(errno);
      return false;
    }
    LoadText(std::string(bytes.begin(), bytes.end()));
    return true;
  }

  // The globs of a .kovaignore text (as Load reads them from the file).
  void LoadText(const std::string& text) {
    globs_.clear();
    int line = 0;
    for (size_t at = 0; at <= text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string glob = text.substr(at, end - at);
      at = end + 1;
      ++line;
      while (!glob.empty() && std::isspace(static_cast<unsigned char>(glob.back()))) glob.pop_back();
      size_t lead = glob.find_first_not_of(" \t");
      glob = lead == std::string::npos ? "" : glob.substr(lead);
      if (glob.empty() || glob[0] == '#') continue;
      Glob g;
      g.text = glob;
      g.line = line;
      for (char& c : glob)
        if (c == '\\') c = '/';
      if (glob.size() > 1 && glob.back() == '/') {
        g.foldersOnly = true;
        glob.pop_back();
      }
      if (glob[0] == '/') glob.erase(0, 1);
      g.wholePath = glob.find('/') != std::string::npos;
      g.pattern = glob;
      globs_.push_back(g);
    }
  }

  // Why the file or folder at `relative` (path from the issue folder, '/' between folders)
  // stays out of the archive; empty when it goes in.
  std::string Reason(const std::string& relative, bool folder) const {
    size_t slash = relative.rfind('/');
    const std::string base = slash == std::string::npos ? relative : relative.substr(slash + 1);
    const std::string lower = Lowered(base);
    if (base[0] == '.') return folder ? "a dot folder" : "a dot file";
    if (folder && relative == base && lower == "save") return "the reader's saved articles";
    if (!folder && lower == "kova.dat") return "a data archive";
    if (!folder && (EndsWith(base, "~") || EndsWith(lower, ".swp") || EndsWith(lower, ".bak")))
      return "an editor backup";
    for (const Glob& g : globs_) {
      if (g.foldersOnly && !folder) continue;
      const std::string& subject = g.wholePath ? relative : base;
      if (fnmatch(g.pattern.c_str(), subject.c_str(), FNM_CASEFOLD | FNM_NOESCAPE | FNM_PATHNAME) == 0)
        return "\"" + g.text + "\" in .kovaignore, line " + std::to_string(g.line);
    }
    return "";
  }

 private:
  struct Glob {
    std::string text;     // as written, for the summary
    std::string pattern;  // '/' between folders, no leading or trailing '/'
    int line = 0;
    bool foldersOnly = false;
    bool wholePath = false;
  };
  std::vector<Glob> globs_;
};

// Whether the entry holds text the reader reads as ISO 8859-1: kova.cfg and AUA articles.
inline bool IsIssueText(const std::string& entry) {
  size_t slash = entry.rfind('\\');
  std::string base = Lowered(slash == std::string::npos ? entry : entry.substr(slash + 1));
  size_t dot = base.find('.');
  return base == "kova.cfg" || (dot != std::string::npos && base.substr(dot) == ".aua");
}

// Decodes one UTF-8 sequence at text[i]; its code point and length, or false when the bytes
// there are not well-formed UTF-8 (overlong forms and surrogates included).
inline bool DecodeUtf8(const std::vector<unsigned char>& text, size_t i, uint32_t* code, size_t* length) {
  const unsigned char c = text[i];
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (!n || i + n > text.size()) return false;
  uint32_t v = n == 1 ? c : c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((text[i + k] & 0xC0) != 0x80) return false;
    v = (v << 6) | (text[i + k] & 0x3F);
  }
  static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kLeast[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
  *code = v;
  *length = n;
  return true;
}

// Converts UTF-8 text (with or without a byte-order mark) to ISO 8859-1 in place. Text that is
// not UTF-8, or is plain ASCII, stays as it is and gives false. Every character outside
// Latin-1 is a message "LINE: U+XXXX ..." in *outside, and the text is then left unchanged.
inline bool ConvertFromUtf8(std::vector<unsigned char>* text, std::vector<std::string>* outside) {
  std::vector<unsigned char> out;
  std::vector<std::string> problems;
  size_t i = 0;
  bool changed = false;
  if (text->size() >= 3 && (*text)[0] == 0xEF && (*text)[1] == 0xBB && (*text)[2] == 0xBF) {
    i = 3;
    changed = true;
  }
  int line = 1;
  for (; i < text->size();) {
    uint32_t code;
    size_t length;
    if (!DecodeUtf8(*text, i, &code, &length)) return false;  // not UTF-8: already 8-bit text
    line += code == '\n';
    if (length > 1) changed = true;
    if (code > 0xFF) {
      char message[96];
      std::snprintf(message, sizeof message, "%d: U+%04X is not in ISO 8859-1 (Latin-1)", line, code);
      problems.emplace_back(message);
    }
    out.push_back(static_cast<unsigned char>(code));
    i += length;
  }
  if (!problems.empty()) {
    *outside = std::move(problems);
    return false;
  }
  if (changed) *text = std::move(out);
  return changed;
}

// The folders and file an entry name stands for below the unpack folder, or an empty list when
// the name would leave it (an absolute name, a drive letter, "..", an empty or "." component).
inline std::vector<std::string> EntryPath(const std::string& name) {
  std::vector<std::string> parts;
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return {};
  size_t at = 0;
  while (true) {
    size_t end = name.find_first_of("\\/", at);
    std::string part = name.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (part.empty() || part == "." || part == "..") return {};
    parts.push_back(part);
    if (end == std::string::npos) return parts;
    at = end + 1;
  }
}

}  // namespace kova::tool
