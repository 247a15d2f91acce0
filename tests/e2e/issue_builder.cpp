// Small test issues for whole-program runs.
#include "e2e/issue_builder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "vfs/archive_writer.h"

namespace kova::e2e {

// Builds a complete small issue in a temporary folder, along with the options to run the program
// in it. The constructor supplies a default config; a test may change the public fields before it
// calls Build, which reads them and writes the files. Run writes nothing and only points the
// program at the folder, so Build comes first when its files are wanted. Bmp and Wav assemble
// their formats byte by byte in memory, while Entries and Messages bring what a run leaves behind
// into a comparable form.
TestIssue::TestIssue() {
  config =
      "!splash file splash.jpg\n"
      "!splash pause 1\n"
      "!titlepic file title.jpg\n"
      "!titlepic pause 2\n"
      "!titlepic fade 0.5\n"
      "!outro pic outro.jpg\n"
      "!outro pause 1\n"
      "!outro fade 0.5\n"
      "!outro 3vs scene.3vs\n"     // without a 3ds scene: nothing is loaded
      "!sound article none.wav\n"  // with sound off no effect is loaded
      "!clock x 600\n"
      "!clock y 420\n"
      "topic news The News\n"
      "topic art Art and more\n"
      "news one.aua First ~ Someone\n"
      "news two.aua Second\n"
      "art three.aua Third\n";
}

bool TestIssue::Omitted(const std::string& name) const {
  return std::find(omit.begin(), omit.end(), name) != omit.end();
}

void TestIssue::Picture(const std::string& name, int w, int h, uint32_t colour) const {
  Image image;
  image.width = w;
  image.height = h;
  // The cast comes first so that the product is computed in size_t rather than int.
  image.pixels.assign(static_cast<size_t>(w) * h, colour);
  WritePng(dir_.Path(name), image);
}

void TestIssue::Build() {
  struct {
    const char* name;
    int w, h;
    uint32_t colour;
  } pictures[] = {
      {"_full.jpg", 640, 480, kFull},           {"_help1.jpg", 640, 80, kHelp1},
      {"_help2.jpg", 640, 80, kHelp2},          {"_topbar.jpg", 640, 20, kTopBar},
      {"_help_ov.jpg", 640, 480, kHelpOverlay}, {"splash.jpg", 200, 100, kSplash},
      {"title.jpg", 640, 480, kTitle},          {"outro.jpg", 640, 480, kOutro},
  };
  for (const auto& p : pictures)
    if (!Omitted(p.name)) Picture(p.name, p.w, p.h, p.colour);
  // Ten cells, each 5 pixels wide with its own grey: x = 0 to 4 gives 0x101010, x = 45 to 49 gives
  // 0xA0A0A0.
  if (!Omitted("_clkfont.bmp"))
    Write("_clkfont.bmp",
          Bmp(50, 8, [](int x, int) { return 0x101010u * static_cast<uint32_t>(x / 5 + 1); }));
  if (!Omitted("kova.cfg")) Write("kova.cfg", config);
  // The articles do not consult omit; every Build writes them.
  Write("one.aua", "The first article.\n");
  Write("two.aua", "The second article.\n");
  Write("three.aua", "The third article.\n");
  // The check uses this fixed name, so omitting "kova.dat" also drops an archive meant for the
  // data folder.
  if (!Omitted("kova.dat")) {
    std::vector<PackItem> items{{"readme.txt", {'i', 's', 's', 'u', 'e'}}};
    std::vector<unsigned char> bytes;
    std::string error;
    BuildArchive(items, &bytes, &error);
    std::string name = archive;
    // A backslash is no separator on this host: "data\kova.dat" loses its first five characters
    // and becomes "data/kova.dat", with the folder made before the write.
    if (name.rfind("data\\", 0) == 0) {
      mkdir(dir_.Path("data").c_str(), 0755);
      name = "data/" + name.substr(5);
    }
    Write(name, std::string(bytes.begin(), bytes.end()));
  }
  // Empty settings leave no file, though Run still passes its path to the program.
  if (!settings.empty()) Write("settings", settings);
}

RunOptions TestIssue::Run(const std::string& script) const {
  RunOptions run;
  run.program = KovaPath();
  run.workDir = dir_.Path();
  run.script = script;
  run.env["KOVA_HEADLESS_STEP_MS"] = "20";
  run.env["KOVA_WINDIR"] = KOVA_BINARY_DIR;
  run.env["KOVA_SETTINGS"] = SettingsPath();
  run.timeoutSeconds = 60;
  return run;
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  // readdir promises no order, so sorting is what lets a test compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::string Messages(const std::string& err) {
  std::istringstream in(err);
  std::string line, out;
  // getline strips the newline, so each kept line gets one back, even a last line that had none.
  while (std::getline(in, line))
    if (line.rfind("Not a JPEG file", 0) != 0) out += line + "\n";
  return out;
}

std::string Bmp(int w, int h, uint32_t (*colour)(int x, int y)) {
  // BMP rows are multiples of 4 bytes. As 3w + w % 4 is always divisible by 4, the remainder
  // itself is the padding: w = 50 gives 150 + 2 = 152.
  const int pad = w % 4;
  const int rowBytes = w * 3 + pad;
  std::string b = "BM";
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    b.push_back(static_cast<char>(v));
    b.push_back(static_cast<char>(v >> 8));
  };
  u32(static_cast<uint32_t>(54 + rowBytes * h));
  u32(0);
  u32(54);
  u32(40);
  u32(static_cast<uint32_t>(w));
  u32(static_cast<uint32_t>(h));
  u16(1);
  u16(24);
  for (int i = 0; i < 6; ++i) u32(0);
  // A positive height in the header means the bottom row is stored first.
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      uint32_t c = colour(x, y);
      // Low byte first turns 0xRRGGBB into the blue, green, red order of a 24-bit BMP.
      b.push_back(static_cast<char>(c));
      b.push_back(static_cast<char>(c >> 8));
      b.push_back(static_cast<char>(c >> 16));
    }
    b.append(static_cast<size_t>(pad), '\0');
  }
  return b;
}

std::string Wav(int samples) {
  std::string w = "RIFF";
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    w.push_back(static_cast<char>(v));
    w.push_back(static_cast<char>(v >> 8));
  };
  // The RIFF size leaves out its own 8 bytes: the header is 44 bytes long, hence 36 plus the data.
  u32(static_cast<uint32_t>(36 + samples));
  w += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(22050);
  u32(22050);
  u16(1);
  u16(8);
  w += "data";
  u32(static_cast<uint32_t>(samples));
  // 8-bit WAV samples are unsigned, so silence is the midpoint 0x80, not 0.
  w.append(static_cast<size_t>(samples), static_cast<char>(0x80));
  return w;
}

}  // namespace kova::e2e
