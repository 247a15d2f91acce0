// HTML export of AUA articles and byte copies of text-screen articles into the save folder.
#include "aua/export.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "aua/article.h"
#include "aua/markup.h"
#include "platform/platform.h"
#include "text/notice.h"
#include "vfs/vfs.h"

namespace kova {

std::string SaveFolder = "save";

namespace {

// Reads a whole file through the file layer (loose file or archive entry).
bool ReadWhole(const char* name, std::string* bytes) {
  VirtualFile* file = vfopen(name, "rb");
  if (!file) return false;
  vfseek(file, 0, SEEK_END);
  long size = vftell(file);
  vfseek(file, 0, SEEK_SET);
  bool ok = size >= 0;
  if (ok) {
    try {
      bytes->resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (ok && size > 0) ok = vfread(&(*bytes)[0], 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
  vfclose(file);
  return ok;
}

// Writes bytes to `name` (a loose file, folder parts separated by "\") through a temporary
// file beside it that is renamed over the old one only when everything was written.
bool WriteReplacing(const std::string& name, const std::string& bytes) {
  std::string folder, base = name;
  size_t slash = name.find_last_of('\\');
  if (slash != std::string::npos) {
    folder = name.substr(0, slash);
    base = name.substr(slash + 1);
  }
  // The file layer drops a missing folder and writes into the working folder instead; a
  // save must land where it is asked to, so the folder has to be there first.
  std::string realFolder = folder.empty() ? std::string(".") : platform::ResolvePath(folder.c_str());
  if (realFolder.empty() || base.empty()) return false;
  std::string tempName = (folder.empty() ? std::string() : folder + "\\") + base + ".kova-tmp";
  VirtualFile* file = vfopen(tempName.c_str(), "w+b");
  if (!file) return false;
  bool ok = bytes.empty() || vfwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  vfclose(file);
  std::string realTemp = platform::ResolvePath(tempName.c_str());
  if (realTemp.empty()) return false;
  if (ok) {
    std::string realTarget = platform::ResolvePath(name.c_str());
    if (realTarget.empty()) realTarget = realFolder + "/" + base;
    ok = std::rename(realTemp.c_str(), realTarget.c_str()) == 0;
  }
  if (!ok) std::remove(realTemp.c_str());
  return ok;
}

// Opens the current font element.
void OpenFont(HtmlExportState* s) {
  s->html += "<font face=\"" + EscapeHtmlAttribute(s->face) + "\" size=" + std::to_string(s->size) +
             " color=#" + s->color + ">";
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

std::string EscapeHtmlText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string EscapeHtmlAttribute(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

void CopyToSave(const char* fileName) {
  std::string base = PictureBaseName(fileName ? fileName : "");
  if (base.empty()) return;
  std::string bytes;
  if (!ReadWhole(fileName, &bytes)) return;
  WriteReplacing(SaveFolder + "\\" + base, bytes);
}

int RawCopy(const char* destination, const char* source) {
  std::string bytes;
  if (!ReadWhole(source, &bytes)) return 0;
  return WriteReplacing(destination, bytes) ? 1 : 0;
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
      ch = EscapeHtmlText(tagText.substr(5, 1));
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
      else if (color.size() > 6) color = color.substr(color.size() - 6);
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
    CopyToSave(words.Param(1).c_str());
    s->html += "<img src=\"" + EscapeHtmlAttribute(PictureBaseName(words.Param(1))) + "\">";
  } else if (SameName(name, "imagexy") || SameName(name, "imagexytrans")) {
    CopyToSave(words.Param(1).c_str());
    bool right = ReadNumber(words.Param(2)) >= 300;
    s->html += "<img src=\"" + EscapeHtmlAttribute(PictureBaseName(words.Param(1))) + "\" align=" +
               (right ? "right" : "left") + ">";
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
    s->html += "<a href=\"" + EscapeHtmlAttribute(words.Param(1)) + "\" target=\"_blank\">";
  } else if (SameName(name, "/link")) {
    s->html += "</a>";
  }
  // Every other tag (alignment, pages, remarks, backgrounds, ...) writes nothing.
  return skip;
}

int ExportHTML(const char* name, const char* titleLeft, const char* titleRight,
               const AuaDocument& document) {
  HtmlExportState s;
  s.html = "<html>\n<head>\n<title>" + EscapeHtmlText(titleLeft ? titleLeft : "") +
           "</title>\n</head>\n<body bgcolor=#192B4F>\n";
  OpenFont(&s);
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
      if (!isBreak) s.html += "</font>";
      if (!(isBreak && s.lastWasBreak)) {
        int after = next < n ? static_cast<unsigned char>(text[next]) : -1;
        next += ExportTag(&s, tag, after);
      }
      if (!isBreak) OpenFont(&s);
      s.lastWasBreak = isBreak;
      i = next;
      continue;
    }
    if (c >= 32) {
      s.html += EscapeHtmlText(std::string(1, static_cast<char>(c)));
      if (c > 32) s.lastWasBreak = false;
    } else if (c == 13) {
      s.html += ' ';
    }
    ++i;
  }
  s.html += "</font></body>\n</html>\n";
  return WriteReplacing(SaveFolder + "\\" + (name ? name : ""), s.html) ? 1 : 0;
}

void SaveArticle(const Article& article, const char* fileName, const char* titleLeft,
                 const char* titleRight) {
  platform::MakeFolder(SaveFolder.c_str());
  std::string name = SaveBaseName(titleLeft);
  int ok = 0;
  if (article.kind == kArticleAua) {
    name += ".htm";
    ok = ExportHTML(name.c_str(), titleLeft, titleRight, article.aua);
  } else if (article.kind == kArticleTextScreens) {
    name += ".bin";
    ok = RawCopy(name.c_str(), fileName);
  } else {
    ShowNotice(1, "Can't save this article", "");
    return;
  }
  if (ok) ShowNotice(1, "Saved as", name.c_str());
  else ShowNotice(1, "Error saving article", "");
}

}  // namespace kova
