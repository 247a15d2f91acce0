// The font table, the three-place font search and the current text state.
#include "text/text.h"

#include <cstdio>
#include <cstring>

#include <string>
#include <vector>

#include "base/report.h"
#include "platform/platform.h"
#include "text/glyph.h"
#include "text/textscreen.h"
#include "vfs/vfs.h"

namespace kova {

TextState CurrentText;
std::string WindowsFolderPath;

namespace {

struct FontTableEntry {
  FontEntry entry;
  std::string fileName;
  long long place = -1;  // the byte of the article it was loaded for, -1 for none
};

FontTableEntry fontTable[kMaxFonts];
int fontCount = 0;

// Font files already looked for in all three places and not found. Layout measures every
// word, and each search scans folders for a case-insensitive match, so a missing font would
// otherwise cost three folder scans per word. Bounded: past the limit a name is searched again.
constexpr size_t kMaxMissingFonts = 64;
std::vector<std::string> missingFonts;

bool KnownMissing(const char* fileName) {
  for (const std::string& name : missingFonts)
    if (platform::EqualNoCase(name.c_str(), fileName)) return true;
  return false;
}

// "DATA\" + name + the Windows folder + 20 must stay within 1024 characters.
bool FontNameFits(const char* name) {
  InitWindowsFolder();
  return WindowsFolderPath.size() + std::strlen(name) + 5 + 20 <= 1024;
}

// The three places a font file is looked for, in order.
void FontCandidates(const char* name, std::string out[3]) {
  out[0] = std::string("DATA\\") + name;
  out[1] = name;
  out[2] = WindowsFolderPath + "\\fonts\\" + name;
}

// Copies src into a style's face field, cut to 255 characters; src may be that field itself.
void CopyFace(char* dst, const char* src) {
  if (dst == src) return;
  size_t n = strnlen(src, sizeof(TextStyle::face) - 1);
  std::memmove(dst, src, n);
  dst[n] = 0;
}

}  // namespace

TextStyle DefaultTextStyle() {
  TextStyle s{};
  std::strcpy(s.face, "verdana");
  s.size = 10;
  s.red = s.green = s.blue = 255;
  return s;
}

void InitWindowsFolder() {
  // Start-up keeps at most 1000 characters of it.
  if (WindowsFolderPath.empty()) WindowsFolderPath = platform::WindowsFolder().substr(0, 1000);
}

int CheckFontFile(const char* name) {
  if (!FontNameFits(name)) {
    ReportDocumentError(ReportKind::Markup, "font name too long!");
    return 0;
  }
  std::string paths[3];
  FontCandidates(name, paths);
  bool found = false;
  for (const std::string& path : paths) {
    if (VirtualFile* f = OpenFontFile(path.c_str())) {
      vfclose(f);
      found = true;
      // A file that only opens would give a box for every word set in it later.
      if (FontFileLoads(path.c_str())) return kFontUsable;
    }
  }
  return found ? kFontDamaged : kFontMissing;
}

VirtualFile* OpenFontFile(const char* path) {
  const std::string fonts = WindowsFolderPath + "\\fonts";
  if (std::strncmp(path, fonts.c_str(), fonts.size()) == 0 && path[fonts.size()] == '\\')
    return vfopenIn(fonts.c_str(), path + fonts.size() + 1, "rb");
  return vfopen(path, "rb");
}

const char* GetFontFilename(const char* face, int bold, int italic) {
  // Face (256) + style letter + ".TTF" + terminator.
  static char fileName[256 + 1 + 4 + 1];
  if (strnlen(face, 257) > 256) {
    ReportDocumentError(ReportKind::Markup, "font name too long in GetFontFilename");
    return nullptr;
  }
  const size_t n = std::strlen(face);
  std::memcpy(fileName, face, n);
  char* p = fileName + n;
  if (bold || italic) *p++ = bold && italic ? 'Z' : bold ? 'B' : 'I';
  std::memcpy(p, ".TTF", 5);
  return fileName;
}

bool LoadFont(FontEntry* entry, const char* fileName) {
  for (int i = 0; i < fontCount; ++i) {
    if (platform::EqualNoCase(fontTable[i].fileName.c_str(), fileName)) {
      *entry = fontTable[i].entry;
      return true;
    }
  }
  if (fontCount >= kMaxFonts) {
    ReportDocumentError(ReportKind::Markup, "Too many fonts loaded!");
    return false;
  }
  if (!FontNameFits(fileName)) {
    ReportDocumentError(ReportKind::Markup, "font name too long!");
    return false;
  }
  if (KnownMissing(fileName)) {
    ReportDocumentError(ReportKind::FontTable, "Couldn't load font", nullptr, -1, fileName);
    return false;
  }
  std::string paths[3];
  FontCandidates(fileName, paths);
  FontTableEntry& slot = fontTable[fontCount];
  bool opened = false;
  for (const std::string& path : paths) {
    slot.entry = FontEntry{};
    if (OpenFace(path.c_str(), &slot.entry)) {
      opened = true;
      break;
    }
  }
  if (!opened) {
    if (missingFonts.size() < kMaxMissingFonts) missingFonts.emplace_back(fileName);
    ReportDocumentError(ReportKind::FontTable, "Couldn't load font", nullptr, -1, fileName);
    return false;
  }
  slot.fileName = fileName;
  slot.place = DocumentPlace.file ? DocumentPlace.offset : -1;
  *entry = slot.entry;
  ++fontCount;
  return true;
}

bool SelectFont(const char* face, int bold, int italic, int underline) {
  CopyFace(CurrentText.style.face, face);
  const char* found = GetFontFilename(face, bold, italic);
  if (!found) return false;
  std::string fileName = found;
  CurrentText.style.bold = bold;
  CurrentText.style.italic = italic;
  CurrentText.style.underline = underline;
  int ok = LoadFont(&CurrentText.font, fileName.c_str());
  if (!ok) {
    char message[1024];
    std::snprintf(message, sizeof message, "can't load font '%s' (bold=%i, italic=%i, file='%s')!",
                  CurrentText.style.face, bold, italic, fileName.c_str());
    ReportDocumentError(ReportKind::Font, message, nullptr, -1, fileName.c_str());
  }
  return ok;
}

void ResetText(const Frame& target) {
  CurrentText.style = DefaultTextStyle();
  SetTextTarget(target);
}

void SetTextTarget(const Frame& target) { CurrentText.target = target; }

void SetTextSize(int size) { CurrentText.style.size = size; }

void SetTextColor(int red, int green, int blue) {
  CurrentText.style.red = red;
  CurrentText.style.green = green;
  CurrentText.style.blue = blue;
}

bool ApplyStyle(const TextStyle& style) {
  // The style may be the current one itself: take what SelectFont needs before it writes.
  TextStyle s = style;
  SetTextSize(s.size);
  SetTextColor(s.red, s.green, s.blue);
  return SelectFont(s.face, s.bold, s.italic, s.underline);
}

int Write(const char* text, int x, int y) {
  if (std::strlen(text) > 256) {
    ReportDocumentError(ReportKind::Markup, "word too long in Write");
    return 0;
  }
  const TextStyle& s = CurrentText.style;
  const char* fileName = GetFontFilename(s.face, s.bold, s.italic);
  if (!fileName) return 0;
  return DrawString(CurrentText.target, text, x, y, s.size, s.underline, s.red, s.green, s.blue,
                    &CurrentText.font, fileName);
}

int TextWidth(const char* text) {
  TextStyle& s = CurrentText.style;
  SelectFont(s.face, s.bold, s.italic, s.underline);
  const char* fileName = GetFontFilename(s.face, s.bold, s.italic);
  if (!fileName) return 1;
  return MeasureString(text, s.size, &CurrentText.font, fileName);
}

int LoadedFontCount() { return fontCount; }

const char* LoadedFontName(int i) {
  return i >= 0 && i < fontCount ? fontTable[i].fileName.c_str() : nullptr;
}

long long LoadedFontPlace(int i) { return i >= 0 && i < fontCount ? fontTable[i].place : -1; }

void ResetFontTable() {
  for (FontTableEntry& e : fontTable) e = FontTableEntry{};
  fontCount = 0;
  missingFonts.clear();
  CurrentText = TextState{};
  WindowsFolderPath.clear();
}

void ResetTextLayer() {
  DoneGlyphRenderer();
  ResetDosFont();
}

}  // namespace kova
