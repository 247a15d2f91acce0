// The cursor pictures drawn in code: each shape is there, with its hot spot on the picture.
#include <gtest/gtest.h>

#include "platform/cursors.h"

namespace kova {
namespace {

using platform::detail::kCursorSize;
using platform::detail::MakeCursorPicture;

TEST(Cursors, EveryShapeHasItsHotSpotOnAnOpaquePixel) {
  struct Case {
    int shape, hotX, hotY;
  } cases[] = {{104, 0, 0}, {123, 1, 0}, {124, 2, 0}, {125, 2, 1}};
  for (const Case& c : cases) {
    auto pic = MakeCursorPicture(c.shape);
    ASSERT_EQ(pic.pixels.size(), static_cast<size_t>(kCursorSize * kCursorSize));
    EXPECT_EQ(pic.hotX, c.hotX) << c.shape;
    EXPECT_EQ(pic.hotY, c.hotY) << c.shape;
    EXPECT_NE(pic.pixels[c.hotY * kCursorSize + c.hotX], 0) << "hot spot off the picture of " << c.shape;
    int black = 0, white = 0;
    for (uint8_t p : pic.pixels) black += p == 1, white += p == 2;
    EXPECT_GT(black, 20) << c.shape;
    EXPECT_GT(white, 20) << c.shape;
  }
  // The two page cursors fold opposite corners: one is not the other shifted.
  auto back = MakeCursorPicture(123), forward = MakeCursorPicture(124);
  EXPECT_EQ(back.pixels[19 * kCursorSize + 1], 0) << "page back: lower left corner folded away";
  EXPECT_NE(forward.pixels[19 * kCursorSize + 2], 0) << "page forward: lower left corner intact";
  EXPECT_TRUE(MakeCursorPicture(7).pixels == std::vector<uint8_t>(kCursorSize * kCursorSize, 0));
}

}  // namespace
}  // namespace kova
