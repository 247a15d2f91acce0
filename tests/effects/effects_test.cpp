// Screen effects: fade curve, rectangle tints, beat pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/report.h"
#include "effects/effects.h"
#include "platform/platform.h"
#include "reset_globals.h"
#include "vfs/archive.h"

namespace kova {
namespace {

using Pixels = std::vector<uint32_t>;

TEST(FadeCurve, GivenValuesAndShape) {
  // The end points must map exactly to themselves, while inputs between them bend: 64 gives 37 and
  // 192 gives 218, so a straight line would fail.
  const int cases[][2] = {{0, 0}, {128, 127}, {192, 218}, {255, 255}, {64, 37}};
  for (const auto& c : cases) EXPECT_EQ(FadeCurve(c[0]), c[1]) << c[0];
  // Starting at 1 keeps v - 1 within 0..255; equal neighbours pass, since the curve must only
  // never fall.
  for (int v = 1; v <= 255; ++v) EXPECT_GE(FadeCurve(v), FadeCurve(v - 1)) << v;
}

TEST(RectangleTints, ChannelArithmeticAndTheRectangleOnly) {
  struct Case {
    const char* what;
    void (*op)(const Frame&, int, int, int, int, int, int, int);
    uint32_t before, colour, after;
  };
  // Worked by channel: averaging 0xFF with 0x14 is (255 + 20) / 2 = 137, or 0x89; brightening 0xF0
  // by 0x3C stops at 0xFF; darkening 0x10 by 0x1E stops at 0. The expected values also have a zero
  // top byte, even where the pixel began with 0xFF, 0xAA or 0x7F there.
  const Case cases[] = {
      {"average", AverageArea, 0xFFFFFFFF, 0x14283C, 0x0089939D},
      {"average rounds down", AverageArea, 0x00010203, 0x000000, 0x00000101},
      {"bright caps", BrightArea, 0x00F0F0F0, 0x3C4650, 0x00FFFFFF},
      {"bright", BrightArea, 0xAA102030, 0x010203, 0x00112233},
      {"dark floors", DarkArea, 0x00101010, 0x1E1E1E, 0x00000000},
      {"dark", DarkArea, 0x7F405060, 0x1E1E1E, 0x00223242},
  };
  for (const Case& c : cases) {
    const int W = 8, H = 6;
    Pixels f(W * H, c.before);
    c.op(Frame(f.data(), W, H), 2, 1, 5, 4, c.colour >> 16, c.colour >> 8 & 0xFF, c.colour & 0xFF);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // The right and bottom edges are exclusive, so the rectangle (2, 1)-(5, 4) covers 3 x 3
        // pixels. Pixels outside must keep even their top byte.
        const bool inside = x >= 2 && x < 5 && y >= 1 && y < 4;
        ASSERT_EQ(f[y * W + x], inside ? c.after : c.before) << c.what << " at " << x << "," << y;
      }
  }
}

// A subregion draws at its own origin, row by row a pitch apart, and nowhere outside it.
TEST(RectangleTints, ASubregionIsDrawnInPlaceAndClippedToItself) {
  const int W = 10, H = 8;
  Pixels f(W * H, 0x00808080);
  const Frame whole(f.data(), W, H);
  const Frame part = whole.Subregion(3, 2, 4, 3);  // columns 3..6, rows 2..4
  ASSERT_EQ(part.width, 4);
  ASSERT_EQ(part.height, 3);
  ASSERT_EQ(part.pitch, W);
  // The order matters for the expected values: the whole part first drops from 0x80 to 0x70, then
  // the bright rectangle rises from 0x70 to 0x90.
  DarkArea(part, -2, -2, 100, 100, 0x10, 0x10, 0x10);  // clipped to the part
  BrightArea(part, 1, 1, 3, 2, 0x20, 0x20, 0x20);      // part (1, 1)-(3, 2): frame (4, 3)-(6, 4)
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool inPart = x >= 3 && x < 7 && y >= 2 && y < 5;
      // Part row 1 is frame row 3, and the exclusive y2 of 2 leaves just that row; columns 1 and 2
      // of the part become 4 and 5.
      const bool bright = x >= 4 && x < 6 && y == 3;
      const uint32_t want = bright ? 0x00909090 : inPart ? 0x00707070 : 0x00808080;
      ASSERT_EQ(f[y * W + x], want) << x << "," << y;
    }
  EXPECT_TRUE(whole.Subregion(20, 0, 5, 5).Empty()) << "a part outside the frame is empty";
  // Column 8 plus width 5 would reach 13, but the frame ends at 10, so 2 columns remain.
  EXPECT_EQ(whole.Subregion(8, 6, 5, 5).width, 2) << "clipped at the right";
}

TEST(RectangleTints, StrayRectanglesOfAverageAndDarkStayInsideTheFrame) {
  const int W = 4, H = 3;
  Pixels f(W * H + 4, 0x00808080);  // the four guard pixels must not change
  AverageArea(Frame(f.data(), W, H), -5, -5, 100, 100, 0, 0, 0);
  // Clipping leaves row 2 alone, pixels 8 to 11, which go from the averaged 0x40 to 0x30.
  DarkArea(Frame(f.data(), W, H), -5, 2, 100, 100, 0x10, 0x10, 0x10);
  // Subtracting 0xFF would turn any pixel touched black, so a swapped or misread rectangle shows
  // up in the checks below.
  DarkArea(Frame(f.data(), W, H), 3, 0, 2, 3, 0xFF, 0xFF, 0xFF);  // empty: x1 > x2
  for (int i = 0; i < 8; ++i) EXPECT_EQ(f[i], 0x00404040u) << i;
  for (int i = 8; i < 12; ++i) EXPECT_EQ(f[i], 0x00303030u) << i;
  for (int i = 12; i < 16; ++i) EXPECT_EQ(f[i], 0x00808080u) << "guard " << i;
}

TEST(RectangleTints, BrightAreaReportsBadRectanglesAndDrawsNothing) {
  platform::Init();
  struct Case {
    int x1, y1, x2, y2;
  };
  // BrightArea refuses bad rectangles instead of clipping them. An x2 equal to the width or a y2
  // equal to the height already counts as bad, as do empty, reversed and negative ones.
  const Case bad[] = {{0, 0, 640, 10}, {10, 0, 10, 5}, {0, 5, 5, 5}, {-1, 0, 5, 5},
                      {0, -1, 5, 5},   {0, 0, 5, 480}, {5, 0, 4, 3}};
  Pixels f(640 * 480, 0x00102030);
  for (const Case& c : bad) {
    // Clearing inside the loop makes the count of 1 and the last text belong to this case alone.
    ResetReports();
    BrightArea(Frame(f.data(), 640, 480), c.x1, c.y1, c.x2, c.y2, 50, 50, 50);
    ASSERT_EQ(ReportCount(), 1) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    char want[200];
    std::snprintf(want, sizeof want,
                  "EXCEPTION: 'bad coords in bright area: w=640, h=480, x1=%i,y1=%i, x2=%i,y2=%i'\n", c.x1,
                  c.y1, c.x2, c.y2);
    EXPECT_EQ(ReportTexts().back(), want);
  }
  for (uint32_t p : f) ASSERT_EQ(p, 0x00102030u);
  ResetReports();
  // The largest rectangle accepted: with x2 at 639 and exclusive, the last column cannot be
  // brightened.
  BrightArea(Frame(f.data(), 640, 480), 0, 0, 639, 479, 1, 1, 1);
  EXPECT_EQ(ReportCount(), 0);
  EXPECT_EQ(f[0], 0x00112131u);
  EXPECT_EQ(f[639], 0x00102030u) << "x2 excluded";
  ResetReports();
}

// ---------------------------------------------------------------- beat pictures

// A 24-bit bitmap of w x h pixels all of value `v`.
std::vector<uint8_t> SolidBmp(int w, int h, uint32_t v) {
  std::vector<uint8_t> b(54, 0);
  // Width and height go into the low byte of their header fields only, so both must stay below
  // 256. Header fields not set here, such as the pixel data offset, remain zero.
  b[0] = 'B', b[1] = 'M', b[18] = static_cast<uint8_t>(w), b[22] = static_cast<uint8_t>(h), b[28] = 24;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Bitmap pixels are stored blue first, so 0x010203 is written as 03 02 01.
      b.push_back(static_cast<uint8_t>(v));
      b.push_back(static_cast<uint8_t>(v >> 8));
      b.push_back(static_cast<uint8_t>(v >> 16));
    }
    // Rows are padded to a multiple of 4 bytes. With 3 bytes a pixel the padding equals w % 4:
    // width 3 gives 9 + 3 = 12 bytes, width 5 gives 15 + 1 = 16.
    for (int p = 0; p < w % 4; ++p) b.push_back(0);
  }
  return b;
}

// Runs each test in an emptied scratch folder of its own, because the pictures are looked up by
// bare name in the current folder. SetUp must change folder before it calls Write, or the files
// would land elsewhere.
class BeatPictureLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::path(KOVA_BINARY_DIR) / "effects_scratch" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    test::ResetThroughEffects();
    for (int i = 0; i < 4; ++i)
      Write("d" + std::to_string(i) + ".bmp", SolidBmp(3, 2, 0x00010203u * (i + 1)));
    Write("d4.bmp", SolidBmp(5, 3, 0x00808080));
  }
  void TearDown() override {
    test::ResetThroughEffects();
    // The current folder belongs to the whole process, so later tests would inherit the scratch
    // folder without this.
    std::filesystem::current_path(old_);
  }
  static void Write(const std::string& name, const std::vector<uint8_t>& b) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  std::filesystem::path dir_, old_;
};

TEST_F(BeatPictureLoading, LoadsTintsAndFrees) {
  LoadBeatPictures(640, 480);
  ASSERT_EQ(BeatPictures.ready, 1);
  ASSERT_NE(BeatPictures.work, nullptr);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(BeatPictures.d[i].pixels);
    EXPECT_EQ(BeatPictures.d[i].pixels[0], 0x00010203u * (i + 1));
  }
  // l = 0x80: each channel of the tint halved (rounded down).
  const uint32_t want[6] = {0x483213, 0x341749, 0x014818, 0x705214, 0x1B2E55, 0x460F11};
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(BeatPictures.tinted[i].pixels);
    EXPECT_EQ(BeatPictures.tinted[i].width, 5);
    for (int p = 0; p < 15; ++p) ASSERT_EQ(BeatPictures.tinted[i].pixels[p], want[i]) << "tint " << i;
  }
  FreeBeatPictures();
  EXPECT_EQ(BeatPictures.ready, 0);
  EXPECT_EQ(BeatPictures.work, nullptr);
  // A second free must be harmless, with the pictures already gone.
  FreeBeatPictures();
}

TEST_F(BeatPictureLoading, AnyPictureMissingLeavesTheEffectUnavailable) {
  // d0 to d2 are still present, so what was loaded from them must be released again when d3 fails.
  std::filesystem::remove("d3.bmp");
  ResetReports();
  LoadBeatPictures(640, 480);
  EXPECT_EQ(BeatPictures.ready, 0);
  EXPECT_EQ(BeatPictures.work, nullptr);
  EXPECT_EQ(BeatPictures.d[0].pixels, nullptr) << "nothing kept";
  EXPECT_EQ(ReportCount(), 0) << "no message";
  std::filesystem::remove("d4.bmp");
  // With d3 back, d4 is the only gap, which covers a failure at the last picture.
  Write("d3.bmp", SolidBmp(1, 1, 1));
  LoadBeatPictures(640, 480);
  EXPECT_EQ(BeatPictures.ready, 0);
}

TEST(TintPicture, LowestByteIsTheBrightness) {
  // The upper bytes of the input are ignored: 0xFFFFFF00 has brightness 0 and turns black. For
  // 0x12345640 the brightness is 0x40, a quarter, so 0x90 becomes 0x24.
  std::vector<uint32_t> p = {0xFFFFFF00, 0x000000FF, 0x12345640};
  TintPicture(p.data(), 3, 0x906427);
  EXPECT_EQ(p[0], 0u);
  EXPECT_EQ(p[1], 0x8F6326u);  // (c x 255) >> 8
  EXPECT_EQ(p[2], 0x241909u);
}

}  // namespace
}  // namespace kova
