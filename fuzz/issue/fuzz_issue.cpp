// Fuzz target: loading a whole issue from loose files. The input is three parts split at the
// first two "\n%%\n": kova.cfg, an article (written as "art.aua" and as "art.txt") and a picture
// (written as "pic.jpg", "pic.png" and "pic.bmp"). The configuration is read and applied, its
// title and outro pictures are loaded, and every article the topics name is loaded and each of
// its pages drawn, with its link table.
#include <strings.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../text_env.h"
#include "../work_folder.h"
#include "aua/article.h"
#include "aua/render.h"
#include "base/frame.h"
#include "base/report.h"
#include "config/config.h"
#include "picture/picture.h"
#include "text/glyph.h"
#include "vfs/archive.h"

using namespace kova;

namespace {

constexpr char kSeparator[] = "\n%%\n";
constexpr int kMaxArticles = 4;

bool WriteFile(const char* name, const std::string& bytes) {
  std::FILE* f = std::fopen(name, "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// The next part of the input (up to the separator or the end).
std::string TakePart(const std::string& input, size_t* at) {
  if (*at > input.size()) return std::string();
  size_t end = input.find(kSeparator, *at);
  if (end == std::string::npos) end = input.size();
  std::string part = input.substr(*at, end - *at);
  *at = end + std::strlen(kSeparator);
  return part;
}

// A bitmap font for text-screen articles, with varied ink per code.
std::string BitmapFont() {
  std::string font(8 + 256 * 14, 0);
  for (size_t i = 0; i < font.size(); ++i) font[i] = static_cast<char>(i * 37 & 0xFF);
  return font;
}

bool IsTopic(const char* section) {
  for (int i = 0; i < ConfigEntryCount; ++i)
    if (strcasecmp(ConfigTable[i].section, "topic") == 0 && strcasecmp(ConfigTable[i].key, section) == 0)
      return true;
  return false;
}

void LoadAndFree(const char* name) {
  if (!name[0]) return;
  Picture picture = LoadPicture(name);
  FreePicture(picture);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUpTextDrawing(KOVA_BINARY_DIR);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  fuzz::WorkFolder folder("fuzz_issue");
  static const bool fontWritten = WriteFile("dos.fnt", BitmapFont());
  if (!fontWritten) std::abort();
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  const std::string config = TakePart(input, &at);
  const std::string article = TakePart(input, &at);
  const std::string picture = TakePart(input, &at);
  if (!WriteFile("kova.cfg", config) || !WriteFile("art.aua", article) || !WriteFile("art.txt", article) ||
      !WriteFile("pic.jpg", picture) || !WriteFile("pic.png", picture) || !WriteFile("pic.bmp", picture))
    std::abort();

  // Each input starts from a fresh renderer: fonts and font keys of earlier inputs would
  // otherwise fill the tables and make every later input fail alike.
  DoneGlyphRenderer();
  InitGlyphRenderer();
  ResetReports();
  ResetDataArchive();
  ResetConfig();
  LoadConfig();
  LoadAndFree(Config.titleFile);
  LoadAndFree(Config.outroPic);

  static std::vector<uint32_t> frame(kFramePixels);
  int articles = 0;
  for (int i = 0; i < ConfigEntryCount && articles < kMaxArticles; ++i) {
    const ConfigEntry& entry = ConfigTable[i];
    if (strcasecmp(entry.section, "topic") == 0 || !IsTopic(entry.section)) continue;
    ++articles;
    Article loaded;
    if (!LoadArticle(entry.key, &loaded)) continue;
    for (int page = 0; page < loaded.pageCount; ++page) {
      loaded.currentPage = page;
      RenderArticle(Frame(frame.data(), kFrameWidth, kFrameHeight), &loaded);
      if (loaded.kind == ArticleKind::Aua) {
        int count = 0;
        GetLinks(&count, &loaded.aua, page);
      }
    }
    FreeArticle(&loaded);
  }
  return 0;
}
