// Splash outlines: the polygon list read from the text, and the mask filled by the winding rule.
#include <gtest/gtest.h>

#include <string>

#include "app/splash.h"

namespace kova {
namespace {

std::string Describe(const ShapeRegion& region) {
  std::string out;
  for (const ShapePolygon& p : region.polygons) {
    out += "[";
    for (const ShapePoint& v : p) out += std::to_string(v.x) + "," + std::to_string(v.y) + " ";
    out += "]";
  }
  return out;
}

TEST(ShapeRegion, PolygonsFromTheText) {
  struct Case {
    const char* text;
    const char* polygons;
  } cases[] = {
      {"0,0,100,0,100,100,-1,0", "[0,0 100,0 100,100 ]"},
      {"0,0,10,0,10,10,0,10,-1,0,20,20,30,20,30,30,-1,0", "[0,0 10,0 10,10 0,10 ][20,20 30,20 30,30 ]"},
      {"0,0,10,0,10,10", ""},                              // no marker: no polygon
      {"0x10,0,20,010, 5,30,-1,99", "[16,0 20,8 5,30 ]"},  // %i: hexadecimal, octal, blanks
      {"1,2,3,4,5,6,-1,0,7,8,9", "[1,2 3,4 5,6 ]"},        // points after the last marker
      {"1,2,3,4,5,6,-1", ""},                              // a lone trailing x (here the marker) is dropped
      {"a,2,3,,5,6,-1,0", "[0,2 3,0 5,6 ]"},               // pieces that do not parse read 0
      {"-1,0,-1,0", "[][]"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(BuildShapeRegion(c.text)), c.polygons) << c.text;
}

TEST(ShapeRegion, TheTriangleOfA200By200Window) {
  std::vector<uint8_t> mask = FillShapeMask(BuildShapeRegion("0,0,100,0,100,100,-1,0"), 200, 200);
  ASSERT_EQ(mask.size(), 40000u);
  auto in = [&](int x, int y) { return mask[static_cast<size_t>(y) * 200 + x] != 0; };
  EXPECT_TRUE(in(99, 0));
  EXPECT_TRUE(in(90, 10));
  EXPECT_TRUE(in(99, 98));
  EXPECT_FALSE(in(10, 90));   // below the diagonal
  EXPECT_FALSE(in(100, 50));  // right of x = 100
  EXPECT_FALSE(in(150, 150));
  int count = 0;
  for (uint8_t m : mask) count += m;
  EXPECT_NEAR(count, 5000, 100);  // half of 100 x 100
}

TEST(ShapeRegion, OverlapsFollowTheWindingNotTheParity) {
  // Two squares drawn the same way round: their overlap is wound twice and stays inside.
  ShapeRegion same = BuildShapeRegion("0,0,20,0,20,20,0,20,-1,0,10,10,30,10,30,30,10,30,-1,0");
  // The second square the other way round: the overlap is wound zero times.
  ShapeRegion opposite = BuildShapeRegion("0,0,20,0,20,20,0,20,-1,0,10,10,10,30,30,30,30,10,-1,0");
  std::vector<uint8_t> a = FillShapeMask(same, 40, 40), b = FillShapeMask(opposite, 40, 40);
  auto at = [](const std::vector<uint8_t>& m, int x, int y) { return m[static_cast<size_t>(y) * 40 + x]; };
  EXPECT_EQ(at(a, 15, 15), 1);
  EXPECT_EQ(at(b, 15, 15), 0);
  EXPECT_EQ(at(a, 5, 5), 1);
  EXPECT_EQ(at(b, 25, 25), 1);
  EXPECT_EQ(at(a, 35, 5), 0);
}

TEST(ShapeRegion, PolygonsOutsideOrDegenerateStayInBounds) {
  ShapeRegion region = BuildShapeRegion("-50,-50,5000,-50,5000,5000,-1,0,3,3,3,3,-1,0,2147483647,0,0,1,-1,0");
  std::vector<uint8_t> mask = FillShapeMask(region, 30, 20);
  ASSERT_EQ(mask.size(), 600u);
  EXPECT_EQ(mask[0 * 30 + 29], 1);
  EXPECT_TRUE(FillShapeMask(region, 0, 10).empty());
}

}  // namespace
}  // namespace kova
