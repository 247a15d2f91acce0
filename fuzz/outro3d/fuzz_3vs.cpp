// load3vs on arbitrary bytes (through an in-memory file of the file layer) over a small scene.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <cstdlib>

#include "../work_folder.h"
#include "base/report.h"
#include "graphics3d/engine.h"
#include "graphics3d/scene.h"

namespace {

// Two materials ("default", "kova") and one triangle.
std::vector<uint8_t> Scene() {
  std::vector<uint8_t> b;
  auto u16 = [&](uint16_t v) {
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
  };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
  };
  std::vector<size_t> open;
  auto begin = [&](uint16_t id) {
    open.push_back(b.size());
    u16(id);
    u32(0);
  };
  auto end = [&] {
    size_t s = open.back();
    open.pop_back();
    uint32_t len = static_cast<uint32_t>(b.size() - s);
    for (int i = 0; i < 4; ++i) b[s + 2 + i] = (len >> (8 * i)) & 0xFF;
  };
  auto str = [&](const char* s) {
    while (*s) b.push_back(static_cast<uint8_t>(*s++));
    b.push_back(0);
  };
  begin(0x4D4D);
  begin(0x0002);
  u32(3);
  end();
  begin(0x3D3D);
  begin(0x3D3E);
  u32(3);
  end();
  begin(0xAFFF);
  begin(0xA000);
  str("kova");
  end();
  end();
  begin(0x4000);
  str("tri");
  begin(0x4100);
  begin(0x4110);
  u16(3);
  for (int i = 0; i < 9; ++i) u32(i == 3 || i == 7 ? 0x3F800000u : 0);
  end();
  begin(0x4120);
  u16(1);
  u16(0);
  u16(1);
  u16(2);
  u16(0);
  end();
  end();
  end();
  end();
  end();
  return b;
}

}  // namespace

// Message boxes of the fatal report go to stderr.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("KOVA_PLATFORM", "headless", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kova::tz3Dsoftware* engine = new kova::tz3Dsoftware(640, 480, 1);
  static kova::tzTextureManager* tm = engine->CreateTextureManager();
  static std::vector<uint32_t> work(524288 / 4);
  // The file layer takes only names inside the working folder (an issue's names): the input is
  // written into the target's own folder and named relatively, as an issue would name it.
  static const std::string path = "fuzz.3vs";
  static std::vector<uint8_t> scene = Scene();
  kova::fuzz::WorkFolder folder("outro3d_3vs_fuzz");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  kova::CreateOutroScene(engine, tm, work.data());
  if (kova::LoadOutroScene(scene.data(), scene.size(), "s.3ds")) kova::load3vs(path.c_str());
  kova::FreeOutroScene();
  kova::ResetReports();
  return 0;
}
