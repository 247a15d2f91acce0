// ShowNotice: what the notice layer holds for each kind, and the state the screens blend.
#include "ui/notice.h"
#include "../text/text_fixture.h"
#include "base/frame.h"

namespace kova::test {
namespace {

// Text is started before the notice layer and reset after it, because ShowNotice writes its lines
// with the text engine. menu_ must be allocated before its frame is handed to StartNoticeLayer.
class NoticeTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    ASSERT_TRUE(menu_.Allocate());
    ASSERT_TRUE(StartNoticeLayer(menu_.frame()));
  }
  void TearDown() override {
    ResetUi();
    TextTest::TearDown();
  }
  static uint32_t* Layer() { return NoticeFrame().pixels; }
  FramePage menu_;  // the frame notices stand over
};

TEST_F(NoticeTest, TwoLineNoticeIsTheMenuWithABackgroundBoxAndBoldText) {
  std::vector<uint32_t> background = Filled(0x404080);
  NoticeBackground = {background.data(), 640, 480};
  std::fill(menu_.pixels(), menu_.pixels() + kFramePixels, 0x101010u);
  // A colour used nowhere else, so the later checks for 0x101010 prove that the menu picture was
  // copied over the old layer.
  std::fill(Layer(), Layer() + kFramePixels, 0xABCDEFu);

  ShowNotice(NoticeKind::Message, "Now playing:", "A rather long title of a track");
  EXPECT_EQ(Notice.kind, NoticeKind::Message);
  EXPECT_EQ(Notice.strength, 100);
  EXPECT_EQ(Notice.startTime, GetTicks());
  EXPECT_EQ(CurrentText.target.pixels, Layer());
  EXPECT_STREQ(LoadedFontName(0), "VerdanaB.TTF");

  SetTextSize(12);
  const int w = TextWidth("A rather long title of a track");
  // The second line has to be the wider one, since the box edge expected below is worked out from
  // its width alone.
  ASSERT_GT(w, TextWidth("Now playing:"));
  auto at = [](int x, int y) { return Layer()[y * 640 + x]; };
  for (int y = 25; y < 54; ++y) {
    EXPECT_EQ(at(19, y), 0x101010u) << y;
    EXPECT_EQ(at(w + 23, y), 0x404080u) << y;
    EXPECT_EQ(at(w + 24, y), 0x101010u) << y;
  }
  // Rows 24 and 54 are outside the box (capitals may reach row 24 over the menu picture).
  EXPECT_EQ(at(w + 23, 24), 0x101010u);
  EXPECT_EQ(at(w + 23, 54), 0x101010u);
  // Both lines are written: bright pixels just above each baseline.
  auto inked = [&](int y) {
    int n = 0;
    // The low byte is 0x10 in the menu and exactly 0x80 in the background, so the strict
    // comparison counts neither ground, only text.
    for (int x = 20; x < w + 20; ++x) n += (at(x, y) & 0xFF) > 0x80;
    return n;
  };
  EXPECT_GT(inked(32), 5);
  EXPECT_GT(inked(47), 5);
  EXPECT_EQ(at(400, 300), 0x101010u);
}

TEST_F(NoticeTest, HelpOverlayAndOtherKinds) {
  std::vector<uint32_t> overlay = Filled(0x00FF00, 10, 10);
  HelpOverlayPicture = {overlay.data(), 10, 10};
  HelpOverlayStrength = 35;
  std::fill(Layer(), Layer() + kFramePixels, 0x111111u);
  ShowNotice(NoticeKind::HelpOverlay, "", "");
  EXPECT_EQ(Notice.kind, NoticeKind::HelpOverlay);
  EXPECT_EQ(Notice.strength, 35);
  EXPECT_EQ(Notice.startTime, GetTicks());
  // The 10 x 10 picture ends at column 9 and row 9; beyond it the old layer stays, as this kind
  // copies no menu.
  EXPECT_EQ(Layer()[9 * 640 + 9], 0x00FF00u);
  EXPECT_EQ(Layer()[9 * 640 + 10], 0x111111u);
  EXPECT_EQ(Layer()[10 * 640], 0x111111u);

  // A value without a notice of its own gives None, yet the start time is set and the strength
  // stays 35 from the call before.
  ShowNotice(static_cast<NoticeKind>(7), "x", "y");
  EXPECT_EQ(Notice.kind, NoticeKind::None);
  EXPECT_EQ(Notice.strength, 35);
  EXPECT_EQ(Notice.startTime, GetTicks());
}

}  // namespace
}  // namespace kova::test
