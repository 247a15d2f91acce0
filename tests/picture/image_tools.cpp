// Test helpers around ImageMagick: encoding fixtures and decoding them independently.
#include "image_tools.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace kova {
namespace testimg {

// The folder is named after the suite and the test, or "none" when no test is running. It is
// emptied on each call, so a second call in the same test throws away what was written since the
// first.
std::string ScratchDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
  // Parameterised tests carry slashes in their names, as in "All/PixelOpsPaths", which would
  // otherwise turn into nested folders.
  for (char& c : name)
    if (c == '/') c = '_';
  const std::filesystem::path dir = std::filesystem::path(KOVA_BINARY_DIR) / "picture_scratch" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

Bytes ReadFile(const std::string& path) {
  Bytes bytes;
  kova::platform::ReadHostFile(path, size_t(1) << 30, &bytes);
  return bytes;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The shell's redirection drops error output, so a failing command shows up in the return value
// alone.
bool Run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// The same arguments give the same bytes, since mt19937's sequence is fixed by the standard.
// Adding, dropping or moving a draw shifts the noise in all pixels after it.
Bytes Pattern(int w, int h, int seed, bool withAlpha) {
  std::mt19937 rng(seed);
  Bytes out(static_cast<size_t>(w) * h * 4);
  const int ox = rng() % 97, oy = rng() % 89;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &out[(static_cast<size_t>(y) * w + x) * 4];
      // The ramp runs from 0 in the first column to 255 in the last; for w = 9, x = 4 gives 1020 /
      // 8 = 127. The max keeps a width of 1 from dividing by zero.
      p[0] = static_cast<uint8_t>((x * 255) / std::max(1, w - 1));
      p[1] = static_cast<uint8_t>((y * 255) / std::max(1, h - 1));
      p[2] = static_cast<uint8_t>(((x + ox) ^ (y + oy)) * 7);
      // A few hard edges and noise so the codecs have detail to keep.
      if (((x / 8) + (y / 8)) % 5 == 0) p[0] = static_cast<uint8_t>(255 - p[0]);
      if (rng() % 16 == 0) p[1] = static_cast<uint8_t>(rng());
      // Alpha wraps modulo 256, so neighbours differ sharply: x = 6 gives 222 and x = 7 gives 259
      // - 256 = 3 in row 0.
      p[3] = withAlpha ? static_cast<uint8_t>((x * 37 + y * 11) & 0xFF) : 255;
    }
  }
  return out;
}

// Without alpha the fourth byte of each pixel is left out, so that the samples match DEPTH 3. The
// raw samples must start right after the newline that follows ENDHDR.
void WritePam(const std::string& path, int w, int h, const Bytes& rgba, bool withAlpha) {
  std::ostringstream head;
  head << "P7\nWIDTH " << w << "\nHEIGHT " << h << "\nDEPTH " << (withAlpha ? 4 : 3)
       << "\nMAXVAL 255\nTUPLTYPE " << (withAlpha ? "RGB_ALPHA" : "RGB") << "\nENDHDR\n";
  const std::string s = head.str();
  Bytes out(s.begin(), s.end());
  for (size_t i = 0; i < rgba.size(); i += 4) {
    out.insert(out.end(), rgba.begin() + i, rgba.begin() + i + (withAlpha ? 4 : 3));
  }
  WriteFile(path, out);
}

namespace {
// When identify prints no size, fscanf matches fewer than two numbers and the result is false. The
// pipe is closed on both outcomes.
bool Identify(const std::string& path, int* w, int* h) {
  const std::string cmd = "identify -format '%w %h' '" + path + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  const bool ok = std::fscanf(p, "%d %d", w, h) == 2;
  pclose(p);
  return ok;
}
}  // namespace

// The size has to come from Identify, because the raw RGBA output has no header. That output is
// left beside the input, with ".rgba" appended to its name.
Bytes MagickDecodeRgba(const std::string& path, int* w, int* h) {
  if (!Identify(path, w, h)) return {};
  const std::string raw = path + ".rgba";
  if (!Run("convert '" + path + "' -depth 8 'rgba:" + raw + "'")) return {};
  return ReadFile(raw);
}

Bytes MagickDecodeRgbaHigh16(const std::string& path, int* w, int* h) {
  if (!Identify(path, w, h)) return {};
  const std::string raw = path + ".rgba16";
  if (!Run("convert '" + path + "' -depth 16 -endian MSB 'rgba:" + raw + "'")) return {};
  const Bytes wide = ReadFile(raw);
  Bytes out(wide.size() / 2);
  // MSB order puts the high byte at the even offset, so a sample of 0x12FF becomes 0x12: cut off,
  // not rounded.
  for (size_t i = 0; i < out.size(); ++i) out[i] = wide[i * 2];
  return out;
}

}  // namespace testimg
}  // namespace kova
