// The 3D outro screen headless: timing, fade, keys, border, scroller text and noise effects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/loop.h"
#include "base/frame.h"
#include "config/config.h"
#include "display/display.h"
#include "display/input.h"
#include "graphics3d/chunks.h"
#include "graphics3d/engine.h"
#include "graphics3d/scene.h"
#include "platform/platform.h"
#include "reset_globals.h"
#include "screens/music.h"
#include "screens/outro3d.h"
#include "screens/test_pages.h"
#include "text/glyph.h"
#include "text/text.h"

using namespace kova;

namespace {

// One triangle in front of a camera; keyframer segment 0 .. frames - 1.
std::vector<uint8_t> OutroScene3ds(int frames) {
  ChunkWriter w;
  w.Start();
  w.Begin(0x4000);
  w.Str("tri");
  w.Begin(0x4100);
  w.Begin(0x4110);
  w.U16(3);
  const float p[9] = {-50, 0, -50, 50, 0, -50, 0, 0, 50};
  for (float x : p) w.F(x);
  w.End();
  w.Begin(0x4120);
  w.U16(1);
  w.U16(0);
  w.U16(1);
  w.U16(2);
  w.U16(0);
  w.End();
  w.End();
  w.End();
  w.Begin(0x4000);
  w.Str("cam");
  w.Begin(0x4700);
  const float c[8] = {0, -300, 0, 0, 0, 0, 0, 50};
  for (float x : c) w.F(x);
  w.End();
  w.End();
  w.End();  // editor
  w.Begin(0xB000);
  w.Begin(0xB008);
  w.U32(0);
  w.U32(static_cast<uint32_t>(frames - 1));
  w.End();
  w.Begin(0xB003);
  w.Begin(0xB010);
  w.Str("cam");
  w.U16(0);
  w.U16(0);
  w.U16(0xFFFF);
  w.End();
  w.Begin(0xB023);  // field of view 60 degrees
  w.U16(0);
  for (int i = 0; i < 8; ++i) w.U8(0);
  w.U32(1);
  w.U32(0);
  w.U16(0);
  w.F(60);
  w.End();
  w.End();
  w.End();
  w.End();
  return w.b;
}

class Outro : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetThroughScreens();
    platform::ResetPlatform();
    setenv("KOVA_HEADLESS_STEP_MS", "20", 1);
    ASSERT_TRUE(platform::Init());
    ASSERT_TRUE(test::MakeTestPages());
    ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
    SoundOn = 0;
    engine_ = new tz3Dsoftware(640, 480, 1);
    tm_ = engine_->CreateTextureManager();
    work_.assign(524288 / 4, 0);
    ASSERT_EQ(CreateOutroScene(engine_, tm_, work_.data()), 1);
    scene_ = OutroScene3ds(300);
    ASSERT_EQ(LoadOutroScene(scene_.data(), scene_.size(), "o.3ds"), 1);
    Config.outroSpeed = 200;
    Config.outroBack = 0x404040;
    Config.outroBorder = 60;
    Config.outroLowQ = 0;
    Config.outroScroller[0] = 0;
  }
  void TearDown() override {
    test::ResetThroughScreens();  // the scene first, while its engine lives
    engine_->DestroyTextureManager(tm_);
    delete engine_;
    platform::ResetPlatform();
    unsetenv("KOVA_HEADLESS_STEP_MS");
  }
  // Runs the screen; its duration in virtual milliseconds.
  uint32_t Run() {
    uint32_t start = platform::Milliseconds();
    RunScreen(Outro3DScreen(test::Pages()));
    return platform::Milliseconds() - start;
  }
  tz3Dsoftware* engine_ = nullptr;
  tzTextureManager* tm_ = nullptr;
  std::vector<uint32_t> work_;
  std::vector<uint8_t> scene_;
};

TEST_F(Outro, Speed200On300FramesEndsIn5SecondsAndFadesAt4) {
  EXPECT_NEAR(static_cast<double>(Run()), 5000, 60);
  // The last frame is faded to (nearly) black.
  std::vector<uint32_t> frame = platform::PresentedFrame();
  ASSERT_EQ(frame.size(), 640u * 480u);
  EXPECT_LT(frame[640 * 240 + 5] & 0xFF, 0x10u);
  // A key at 3.9 s starts the fade (it ends a second later); at 4.1 s the fade is already
  // running, so the key ends the screen at once.
  const struct {
    int keyAt;
    int end;
  } cases[] = {{3900, 4900}, {4100, 4100}};
  for (const auto& c : cases) {
    ASSERT_TRUE(platform::LoadScript(std::to_string(c.keyAt) + " key space\n"));
    EXPECT_NEAR(static_cast<double>(Run()), c.end, 60) << c.keyAt;
  }
}

TEST_F(Outro, KeyStartsTheFadeAndASecondKeyEndsIt) {
  ASSERT_TRUE(platform::LoadScript("1000 key space\n1300 key space\n"));
  EXPECT_NEAR(static_cast<double>(Run()), 1300, 60);
  ASSERT_TRUE(platform::LoadScript("1000 key space\n"));
  EXPECT_NEAR(static_cast<double>(Run()), 2000, 60);  // the fade runs out after a second
}

TEST_F(Outro, BorderIsClampedAndTheBarsAreBlack) {
  Config.outroBorder = 300;  // becomes 230: a band of 20 rows
  ASSERT_TRUE(platform::LoadScript("100 key space\n120 key space\n"));
  Run();
  std::vector<uint32_t> frame = platform::PresentedFrame();
  ASSERT_EQ(frame.size(), 640u * 480u);
  EXPECT_EQ(frame[640 * 229 + 10] & 0xFFFFFF, 0u);
  EXPECT_NE(frame[640 * 230 + 10] & 0xFFFFFF, 0u);
  EXPECT_NE(frame[640 * 249 + 10] & 0xFFFFFF, 0u);
  EXPECT_EQ(frame[640 * 250 + 10] & 0xFFFFFF, 0u);
}

TEST_F(Outro, LowqOffDrawsNoRandomNumbers) {
  std::srand(77);
  int expected = std::rand();
  std::srand(77);
  ASSERT_TRUE(platform::LoadScript("200 key space\n220 key space\n"));
  Run();
  EXPECT_EQ(std::rand(), expected);
  // With lowq on the same run draws some.
  Config.outroLowQ = 1;
  std::srand(77);
  ASSERT_TRUE(platform::LoadScript("200 key space\n220 key space\n"));
  Run();
  EXPECT_NE(std::rand(), expected);
}

// A fresh working folder for the test's files, left and removed again at the end.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& name)
      : dir_(std::filesystem::temp_directory_path() / (name + std::to_string(getpid()))),
        old_(std::filesystem::current_path()) {
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  ~WorkingFolder() {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path dir_, old_;
};

// Rows and columns of the frame that hold scroller text (white, or nearly: the fade has
// just begun) right of the scene.
struct TextBox {
  int top = 480, bottom = -1, right = -1;
};
TextBox WhiteText(const std::vector<uint32_t>& frame) {
  TextBox box;
  for (int y = 0; y < 480; ++y)
    for (int x = 400; x < 640; ++x)
      if ((frame[static_cast<size_t>(y) * 640 + x] & 0xF0F0F0) == 0xF0F0F0) {
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
        box.right = std::max(box.right, x);
      }
  return box;
}

TEST_F(Outro, ScrollerRisesFromTheBottomOfTheBandAcrossIt) {
  WorkingFolder folder("kova_credits_");
  std::ofstream("credits.txt", std::ios::binary) << "KOVA\nKOVA\nKOVA\n";
  setenv("KOVA_WINDIR", KOVA_BINARY_DIR, 1);
  WindowsFolderPath.clear();
  ResetFontTable();
  InitGlyphRenderer();
  std::snprintf(Config.outroScroller, sizeof Config.outroScroller, "credits.txt");
  // The band is rows 60 .. 419. A key at T ms and another 20 ms later end the screen with a
  // frame of t = T / 1000 s: the first line's baseline on row 420 - 42 t, the next ones 20 and
  // 40 rows lower; the capitals stand 9 rows above their baseline.
  const struct {
    int keyAt, top, bottom;
  } cases[] = {
      {100, 408, 416},   // baseline 416: only the first line, just inside the band's bottom edge
      {1000, 370, 418},  // baseline 378: all three lines, the last one at the bottom edge
      {3000, 286, 334},  // baseline 294: risen by another 84 rows
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(platform::LoadScript(std::to_string(c.keyAt) + " key space\n" + std::to_string(c.keyAt + 20) +
                                     " key space\n"));
    Run();
    TextBox box = WhiteText(platform::PresentedFrame());
    EXPECT_NEAR(box.top, c.top, 2) << c.keyAt;
    EXPECT_NEAR(box.bottom, c.bottom, 2) << c.keyAt;
    EXPECT_NEAR(box.right, 640 - 20, 2) << c.keyAt;  // right-aligned, 20 pixels in
  }
  DoneGlyphRenderer();
}

TEST(OutroPieces, ScrollerTextLines) {
  WorkingFolder folder("kova_scroll_");
  {
    std::ofstream("a.txt", std::ios::binary) << "one\r\ntwo\r\n\r\nthree\n";
    std::ofstream("b.txt", std::ios::binary) << std::string(300, 'x');
  }
  ScrollerText a = LoadScrollerText("a.txt");
  ASSERT_EQ(a.count, 5);
  const char* want[] = {"one", "two", "", "three", ""};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(a.lines[i], want[i]);
  FreeScrollerText(a);
  ScrollerText b = LoadScrollerText("b.txt");
  ASSERT_EQ(b.count, 1);
  EXPECT_EQ(std::string(b.lines[0]), std::string(255, 'x'));  // cut to its slot
  FreeScrollerText(b);
  EXPECT_EQ(LoadScrollerText("none.txt").count, 0);
  EXPECT_EQ(LoadScrollerText("").count, 0);
}

TEST(OutroPieces, PosterizeLevelsAndGrey) {
  const struct {
    int level;
    uint32_t out;
  } cases[] = {
      // Level 10: the top 5 bits of every channel kept, the low 3 set.
      {10, 0xFF000000u | (0xAF << 16) | (0x57 << 8) | 0x37},
      // Level 11: blue keeps only its top 4 bits.
      {11, 0xFF000000u | (0xAF << 16) | (0x57 << 8) | 0x3F},
  };
  for (const auto& c : cases) {
    uint32_t px[3] = {0x00AA5533u, 0x00AA5533u, 0x00AA5533u};
    PosterizeLevel(px, 3, 1, c.level);
    EXPECT_EQ(px[0], c.out) << c.level;
    EXPECT_EQ(px[1], c.out);
    EXPECT_EQ(px[2], 0x00AA5533u);  // an odd last pixel is left
  }
  uint32_t g[2] = {0x12345678u, 0x00FF0080u};
  GreyFromBlue(g, 2, 1);
  EXPECT_EQ(g[0], 0x787878u);
  EXPECT_EQ(g[1], 0x808080u);
}

TEST(OutroPieces, SmearBandOnALowBandDrawsNothingAndRunsStayInside) {
  std::vector<uint32_t> band(640 * 20, 0x00102030u);
  std::srand(5);
  int before = std::rand();
  std::srand(5);
  SmearBand(band.data(), 640, 20, 20);
  EXPECT_EQ(std::rand(), before);
  for (uint32_t p : band) ASSERT_EQ(p, 0x00102030u);
  // On bands of every height the effects stay inside (AddressSanitizer watches the vector).
  for (int h : {1, 2, 21, 40, 360}) {
    std::vector<uint32_t> b(640u * h, 0x00808080u);
    for (int i = 0; i < 50; ++i) {
      DarkenRun(b.data(), 640, h, 60, 10000);
      SmearBand(b.data(), 640, h, 20);
      ShiftRun(b.data(), 640, h, 40, 70000);
      DarkenRandom(b.data(), 640, h, 30);
    }
  }
}

TEST(OutroPieces, ScreenTextureMapsThePageUpsideDown) {
  std::vector<uint32_t> page(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) page[y * 640 + x] = static_cast<uint32_t>(y << 12 | x);
  std::vector<uint32_t> tex(512 * 256);
  UpdateScreenTexture(tex.data(), page.data());
  EXPECT_EQ(tex[255 * 512 + 0], page[0]);  // top row last
  EXPECT_EQ(tex[0 * 512 + 511], page[(255 * 480 / 256) * 640 + 511 * 640 / 512]);
  EXPECT_EQ(tex[100 * 512 + 300], page[(155 * 480 / 256) * 640 + 300 * 640 / 512]);
}

}  // namespace
