// HTML export of AUA articles and byte copies of text-screen articles into the save folder.
#include "aua/export.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "aua/article.h"
#include "aua/aua.h"
#include "aua/layout.h"
#include "aua/markup.h"
#include "aua/render.h"
#include "platform/platform.h"
#include "vfs/vfs.h"

namespace kova {

namespace {
constexpr char kDefaultSaveFolder[] = "save";
}  // namespace

std::string SaveFolder = kDefaultSaveFolder;
std::vector<std::string> SitePages;

// Here, with the two globals that need more than a zero.
void ResetAua() {
  Layout = LayoutState{};
  PageOverflowNotice = 0;
  ResetLinks();
  SaveFolder = kDefaultSaveFolder;
  SitePages.clear();
  AuaErrorOffset = 0;
}

namespace {

// Tries for a free name ("NAME-2.EXT" ...) before a save gives up.
constexpr int kNameTries = 100;

// Reads a whole file through the file layer (loose file or archive entry); false when it is
// missing, cannot be read, or (with `insideOnly`) is a loose file outside the issue.
bool ReadWhole(const char* name, std::string* bytes, bool insideOnly) {
  VirtualFile* file = vfopen(name, "rb");
  if (!file) return false;
  if (insideOnly && !vfinside(file)) {
    vfclose(file);
    return false;
  }
  FileBytes whole = vfreadall(file);
  vfclose(file);
  if (!whole.ok()) return false;
  try {
    bytes->assign(reinterpret_cast<const char*>(whole.data()), size_t(whole.size()));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The names an exported site keeps for its own pages, which no picture may take.
bool Reserved(const std::string& name) {
  if (SitePages.empty()) return false;
  if (SameName(name, "index.html")) return true;
  for (const std::string& page : SitePages)
    if (SameName(name, page.c_str())) return true;
  return false;
}

// The first of stem + ext, stem + "-2" + ext, ... in `folder` that is free or already holds
// exactly `bytes`; "" when none is, or a link stands on the way there.
std::string FreeName(const std::string& folder, const std::string& stem, const std::string& ext,
                     const std::string& bytes) {
  for (int i = 1; i <= kNameTries; ++i) {
    std::string name = stem + (i > 1 ? "-" + std::to_string(i) : std::string()) + ext;
    if (Reserved(name)) continue;
    platform::FileSlot slot = platform::CheckFileSlot(folder.c_str(), name.c_str(), bytes);
    if (slot == platform::FileSlot::Refused) break;  // a link in the way: the save is refused
    if (slot != platform::FileSlot::Taken) return name;
  }
  return std::string();
}

// A file name as a relative address: every byte but letters, digits and "-._~" as %XX.
std::string AddressOf(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Splits "folder\name" (or "folder/name") into its folder ("" for none) and name.
void SplitDestination(const std::string& path, std::string* folder, std::string* name) {
  size_t slash = path.find_last_of("\\/");
  *folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens the current font element.
void OpenFont(HtmlExportState* s) {
  s->html += "<font face=\"" + EscapeHtml(s->face, HtmlContext::Attribute) +
             "\" size=" + std::to_string(s->size) + " color=#" + s->color + ">";
}

// A tab's hard blanks, at most kMaxHardBlankRun of them.
void AppendHardBlanks(HtmlExportState* s, int count) {
  for (int n = std::min(count, kMaxHardBlankRun); n >= 1; --n) s->html += "&nbsp;";
}

// Six hexadecimal digits: any other character of the colour field becomes "0".
std::string ColorDigits(std::string color) {
  for (char& c : color)
    if (!std::isxdigit(static_cast<unsigned char>(c))) c = '0';
  return color;
}

// The element of a picture: copied first (when the state says so), then named by where the
// copy is; a picture that is not copied keeps its base name and points to nothing.
void PictureElement(HtmlExportState* s, const std::string& file, const char* align) {
  std::string saved;
  if (s->copyPictures && !CopyToSave(file.c_str(), &saved)) s->failed = true;
  if (saved.empty()) saved = Latin1ToUtf8(PictureBaseName(file));
  s->html += "<img src=\"" + AddressOf(saved) + "\"" + (align ? std::string(" align=") + align : "") + ">";
}

}  // namespace

std::string SaveBaseName(const char* titleLeft) {
  std::string base = titleLeft ? titleLeft : "";
  for (char& c : base) {
    unsigned char u = static_cast<unsigned char>(c);
    bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
    if (!keep) c = '_';
  }
  return base;
}

std::string PictureBaseName(const std::string& fileName) {
  size_t slash = fileName.find_last_of("\\/");
  std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  if (base == "." || base == "..") return std::string();
  return base;
}

std::string EscapeHtml(const std::string& text, HtmlContext context) {
  const bool attribute = context == HtmlContext::Attribute;
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += attribute ? "&quot;" : "\""; break;
      case '\'': out += attribute ? "&#39;" : "'"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Latin1ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool ExportedLinkAllowed(const std::string& target) {
  if (platform::IsOpenableTarget(target.c_str())) return true;
  for (const std::string& page : SitePages)
    if (SameName(target, page.c_str())) return true;
  return false;
}

bool CopyToSave(const char* fileName, std::string* savedName) {
  savedName->clear();
  const std::string base = Latin1ToUtf8(PictureBaseName(fileName ? fileName : ""));
  std::string bytes;
  if (base.empty() || !ReadWhole(fileName, &bytes, true)) return true;
  size_t dot = base.rfind('.');
  if (dot == 0 || dot == std::string::npos) dot = base.size();
  std::string name = FreeName(SaveFolder, base.substr(0, dot), base.substr(dot), bytes);
  if (name.empty()) return false;
  if (platform::CheckFileSlot(SaveFolder.c_str(), name.c_str(), bytes) == platform::FileSlot::Free &&
      !platform::WriteWholeFile(SaveFolder.c_str(), name.c_str(), bytes))
    return false;
  *savedName = name;
  return true;
}

bool RawCopy(const char* destination, const char* source) {
  std::string bytes, folder, name;
  if (!ReadWhole(source, &bytes, true)) return false;
  SplitDestination(destination ? destination : "", &folder, &name);
  return platform::WriteWholeFile(folder.c_str(), name.c_str(), bytes);
}

int ExportTag(HtmlExportState* s, const std::string& tagText, int after) {
  TagWords words = SplitTag(tagText);
  const std::string& name = words.word[0];
  int skip = 0;
  if (SameName(name, "char")) {
    // The same character the article shows: "char X" gives X; "char " before a second '>'
    // gives '>' (which is then skipped); anything else is a hard blank.
    std::string ch = "&nbsp;";
    if (tagText.size() == 6 && IsAuaSpace(static_cast<unsigned char>(tagText[4]))) {
      ch = EscapeHtml(tagText.substr(5, 1));
    } else if (tagText.size() == 5 && IsAuaSpace(static_cast<unsigned char>(tagText[4])) && after == '>') {
      ch = "&gt;";
      skip = 1;
    }
    OpenFont(s);
    s->html += ch + "</font>";
  } else if (SameName(name, "font")) {
    s->face = words.Param(1).substr(0, 1023);
  } else if (SameName(name, "color")) {
    std::string color;
    if (words.count == 2) {
      color = words.Param(1);
      if (color.size() < 6) color.insert(0, 6 - color.size(), ' ');
      // A longer word keeps its last six digits, the ones the article itself shows.
      else if (color.size() > 6)
        color = color.substr(color.size() - 6);
    } else if (words.count > 2) {
      char buffer[16];
      auto channel = [&](int i) {
        int v = ReadNumber(words.Param(i));
        return v < 0 ? 0 : v > 255 ? 255 : v;
      };
      std::snprintf(buffer, sizeof buffer, "%2X%2X%2X", channel(1), channel(2), channel(3));
      color = buffer;
    } else {
      color = s->color;
    }
    s->color = ColorDigits(color);
  } else if (SameName(name, "size")) {
    s->size = ReadNumber(words.Param(1)) / 5;
  } else if (SameName(name, "br")) {
    s->html += "<br>";
  } else if (SameName(name, "image") || SameName(name, "imagetrans")) {
    PictureElement(s, words.Param(1), nullptr);
  } else if (SameName(name, "imagexy") || SameName(name, "imagexytrans")) {
    PictureElement(s, words.Param(1), ReadNumber(words.Param(2)) >= 300 ? "right" : "left");
  } else if (SameName(name, "b")) {
    s->html += "<b>";
  } else if (SameName(name, "/b")) {
    s->html += "</b>";
  } else if (SameName(name, "i")) {
    s->html += "<i>";
  } else if (SameName(name, "/i")) {
    s->html += "</i>";
  } else if (SameName(name, "ul")) {
    s->html += "<u>";
  } else if (SameName(name, "/ul")) {
    s->html += "</u>";
  } else if (SameName(name, "tab")) {
    AppendHardBlanks(s, ReadNumber(words.Param(1)) / 5);
  } else if (SameName(name, "ctab")) {
    AppendHardBlanks(s, ReadNumber(words.Param(1)));
  } else if (SameName(name, "link")) {
    // Other targets (files, scripts, bare names) stay plain text.
    const bool written = ExportedLinkAllowed(words.Param(1));
    if (written)
      s->html += "<a href=\"" + EscapeHtml(words.Param(1), HtmlContext::Attribute) + "\" target=\"_blank\">";
    s->links.push_back(written);
  } else if (SameName(name, "/link")) {
    const bool written = s->links.empty() || s->links.back();
    if (!s->links.empty()) s->links.pop_back();
    if (written) s->html += "</a>";
  }
  // Every other tag (alignment, pages, remarks, backgrounds, ...) writes nothing.
  return skip;
}

bool ExportHtmlPage(const AuaDocument& document, const char* titleLeft, HtmlExportState* s,
                    std::string* page) {
  s->html =
      "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n<title>" +
      EscapeHtml(titleLeft ? titleLeft : "") + "</title>\n</head>\n<body bgcolor=#192B4F>\n";
  OpenFont(s);
  const std::string& text = document.text;
  size_t i = 0, n = text.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '<') {
      size_t close = text.find('>', i + 1);
      if (close == std::string::npos) break;  // the parser refuses such an article anyway
      std::string tag = text.substr(i + 1, std::min<size_t>(close - i - 1, kMaxTagLength));
      bool isBreak = SameName(tag, "br");
      size_t next = close + 1;
      if (!isBreak) s->html += "</font>";
      if (!(isBreak && s->lastWasBreak)) {
        int after = next < n ? static_cast<unsigned char>(text[next]) : -1;
        next += ExportTag(s, tag, after);
      }
      if (!isBreak) OpenFont(s);
      s->lastWasBreak = isBreak;
      i = next;
      continue;
    }
    if (c >= 32) {
      s->html += EscapeHtml(std::string(1, static_cast<char>(c)));
      if (c > 32) s->lastWasBreak = false;
    } else if (!(c == '\n' && i > 0 && text[i - 1] == '\r')) {
      // Every control byte parts words in the article, so it parts them here too: one blank
      // (a carriage return and line feed together give one).
      s->html += ' ';
    }
    ++i;
  }
  s->html += "</font></body>\n</html>\n";
  *page = Latin1ToUtf8(s->html);
  return !s->failed;
}

bool ExportHTML(const char* name, const char* titleLeft, const char* titleRight,
                const AuaDocument& document) {
  (void)titleRight;  // the page carries the left part only
  HtmlExportState s;
  std::string page;
  if (!ExportHtmlPage(document, titleLeft, &s, &page)) return false;
  return platform::WriteWholeFile(SaveFolder.c_str(), name ? name : "", page);
}

namespace {

SaveOutcome Save(const Article& article, const char* fileName, const char* titleLeft,
                 const char* titleRight) {
  (void)titleRight;
  const std::string base = SaveBaseName(titleLeft);
  std::string folder, bytes;
  const char* ext = nullptr;
  bool ok = false;
  if (article.kind == ArticleKind::Aua) {
    // The folder is made when missing; one that is a link is refused by the writes below.
    platform::MakeFolder(SaveFolder.c_str());
    folder = SaveFolder;
    ext = ".htm";
    HtmlExportState s;
    ok = ExportHtmlPage(article.aua, titleLeft, &s, &bytes);
  } else if (article.kind == ArticleKind::TextScreens) {
    ext = ".bin";
    ok = ReadWhole(fileName, &bytes, true);
  } else {
    return {"Can't save this article", ""};
  }
  // A name holding another article's save is kept, and this one gets the next free name.
  std::string name = ok ? FreeName(folder, base, ext, bytes) : std::string();
  ok = !name.empty() && platform::WriteWholeFile(folder.c_str(), name.c_str(), bytes);
  if (ok) {
    // A browser hands the saved file on to the reader as a download; the desktop has it.
    std::string path = platform::ResolvePath((folder.empty() ? name : folder + "\\" + name).c_str());
    if (!path.empty()) platform::OfferDownload(path.c_str(), name.c_str());
    return {"Saved as", name};
  }
  return {"Error saving article", ""};
}

}  // namespace

SaveOutcome SaveArticle(const Article& article, const char* fileName, const char* titleLeft,
                        const char* titleRight) {
  // Memory that runs out while the page is made is a failed save, told as any other.
  try {
    return Save(article, fileName, titleLeft, titleRight);
  } catch (const std::bad_alloc&) {
    return {"Error saving article", ""};
  }
}

}  // namespace kova
