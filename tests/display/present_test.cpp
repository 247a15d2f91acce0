// OpenDisplay and Present on the headless backend: depths, pitch, inactive, refresh, failures.
#include <vector>

#include "headless_env.h"

namespace kova {
namespace {

using test::HeadlessTest;

// Opens the display on the headless backend, presents 32-bit frames and checks the back buffer,
// the number of presents and the messages shown. Gradient builds a frame of varied colours with a
// non-zero top byte, which conversion to a lower depth has to drop. Pixels are read between
// LockBackBuffer and UnlockBackBuffer, with rows pitch bytes apart. Backend settings have an
// order: environment variables go before Restart, which reads them, while padding and forced
// failures go after it, on the new backend.
std::vector<uint32_t> Gradient() {
  std::vector<uint32_t> page(kFramePixels);
  for (int i = 0; i < kFramePixels; ++i)
    page[i] = static_cast<uint32_t>((i * 2654435761u) & 0x00FFFFFF) | 0xAB000000u;
  return page;
}

class PresentTest : public HeadlessTest {};

// Asks for 32 each time, but a window has to take over the depth of the desktop.
TEST_F(PresentTest, WindowedTakesTheDesktopDepthAndConvertsEveryPixel) {
  std::vector<uint32_t> page = Gradient();
  for (int depth : {15, 16, 24, 32}) {
    SCOPED_TRACE(depth);
    setenv("KOVA_HEADLESS_DEPTH", std::to_string(depth).c_str(), 1);
    Restart();
    ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
    EXPECT_EQ(PixelDepth, depth);
    Present(page.data(), kFramePixels);
    EXPECT_EQ(platform::PresentCount(), 1);
    void* pixels = nullptr;
    int pitch = 0;
    ASSERT_TRUE(platform::LockBackBuffer(&pixels, &pitch));
    // Depths 15 and 16 both take two bytes per pixel.
    int bpp = depth == 32 ? 4 : depth == 24 ? 3 : 2;
    std::vector<uint8_t> want(640 * bpp);
    // The first two rows, a middle one and the last: a wrong row step already shows at row 1, and
    // one cut off early at row 479.
    for (int y : {0, 1, 239, 479}) {
      ConvertPixelsReference(depth, want.data(), page.data() + y * 640, 640);
      ASSERT_EQ(0, memcmp(static_cast<uint8_t*>(pixels) + y * pitch, want.data(), want.size()))
          << "row " << y;
    }
    platform::UnlockBackBuffer();
  }
  // The environment belongs to the whole process, so the variable must go before the next test
  // starts its backend.
  unsetenv("KOVA_HEADLESS_DEPTH");
}

TEST_F(PresentTest, FullScreenUsesTheDepthAskedFor) {
  for (int depth : {15, 16, 24, 32}) {
    // Each depth gets a new backend, so the display of the previous round is gone before the next
    // opens.
    Restart();
    ASSERT_EQ(OpenDisplay(640, 480, depth, 0, "KOVA"), 1);
    EXPECT_EQ(PixelDepth, depth);
  }
}

TEST_F(PresentTest, PaddedPitchIsFilledRowByRowLeavingThePadding) {
  setenv("KOVA_HEADLESS_DEPTH", "16", 1);
  Restart();
  // Set before OpenDisplay, which creates the back buffer with this padding.
  platform::SetBackBufferPadding(64);
  ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
  void* pixels = nullptr;
  int pitch = 0;
  ASSERT_TRUE(platform::LockBackBuffer(&pixels, &pitch));
  ASSERT_EQ(pitch, 1280 + 64);
  auto* bytes = static_cast<uint8_t*>(pixels);
  // Marks the 64 bytes after the 640 * 2 = 1280 bytes of pixels in each row, so a copy that
  // ignores the pitch would overwrite them.
  for (int y = 0; y < 480; ++y) memset(bytes + y * pitch + 1280, 0xEE, 64);
  platform::UnlockBackBuffer();

  std::vector<uint32_t> page(kFramePixels, 0x00FFFFFF);
  Present(page.data(), kFramePixels);
  ASSERT_TRUE(platform::LockBackBuffer(&pixels, &pitch));
  bytes = static_cast<uint8_t*>(pixels);
  for (int y : {0, 200, 479}) {
    EXPECT_EQ(bytes[y * pitch] | (bytes[y * pitch + 1] << 8), 0xFFDF);
    // The last pixel of the row, at bytes 1278 and 1279, right before the padding.
    EXPECT_EQ(bytes[y * pitch + 1278] | (bytes[y * pitch + 1279] << 8), 0xFFDF);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(bytes[y * pitch + 1280 + i], 0xEE) << "row " << y;
  }
  platform::UnlockBackBuffer();
  unsetenv("KOVA_HEADLESS_DEPTH");
}

TEST_F(PresentTest, MinimisedStopsPresentingAndRestoreShowsTheLastPageAgain) {
  ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
  std::vector<uint32_t> first(kFramePixels, 0x00112233), second(kFramePixels, 0x00445566);
  Present(first.data(), kFramePixels);
  platform::SetMinimised(true);
  PumpMessages();
  EXPECT_FALSE(DisplayActive());
  // While minimised, Present neither shows the page nor keeps it, which is why the first page
  // comes back after restoring.
  Present(second.data(), kFramePixels);
  EXPECT_EQ(platform::PresentCount(), 1);
  platform::Event move;
  move.type = platform::EventType::Move;
  move.window = platform::kMainWindow;
  platform::InjectEvent(move);
  PumpMessages();
  EXPECT_FALSE(DisplayActive()) << "moving a minimised window does not wake it";
  EXPECT_EQ(platform::PresentCount(), 1);
  platform::SetMinimised(false);
  PumpMessages();
  EXPECT_TRUE(DisplayActive());
  EXPECT_EQ(platform::PresentCount(), 2) << "restoring re-presents at once";
  EXPECT_EQ(platform::PresentedFrame()[0], 0x00112233u) << "the frame from before minimising";
}

TEST_F(PresentTest, RefreshSetsTheRedrawRequestAndShowsTheLastPage) {
  ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
  platform::Event refresh;
  refresh.type = platform::EventType::Refresh;
  refresh.window = platform::kMainWindow;
  platform::InjectEvent(refresh);
  PumpMessages();
  // The request is raised even without a page to show, so the screen still learns that it should
  // draw.
  EXPECT_EQ(InputState.redrawRequest, 1);
  EXPECT_EQ(platform::PresentCount(), 0) << "nothing presented yet, nothing to show";
  std::vector<uint32_t> page(kFramePixels, 0x00ABCDEF);
  Present(page.data(), kFramePixels);
  platform::InjectEvent(refresh);
  PumpMessages();
  // One from Present and one from the refresh that repeats its page.
  EXPECT_EQ(platform::PresentCount(), 2);
}

TEST_F(PresentTest, ZeroHeightClientSkipsTheBlitAndResizeStretches) {
  ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
  std::vector<uint32_t> page(kFramePixels, 0x00010203);
  platform::SetClientSize(800, 0);
  PumpMessages();
  // Skips the blit but still keeps the page, unlike a Present while minimised. The resize below
  // relies on that: its single present shows this page.
  Present(page.data(), kFramePixels);
  EXPECT_EQ(platform::PresentCount(), 0);
  platform::SetClientSize(1280, 960);
  PumpMessages();  // the size change shows the last page again
  EXPECT_EQ(platform::PresentCount(), 1);
}

// Present has to return quietly both before a back buffer exists and after it is released, and a
// second release must find nothing left to do.
TEST_F(PresentTest, ReleaseTwiceAndPresentWithoutSurfaceAreHarmless) {
  std::vector<uint32_t> page(kFramePixels, 0);
  Present(page.data(), kFramePixels);  // before OpenDisplay
  ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
  ReleaseDisplay();
  ReleaseDisplay();
  Present(page.data(), kFramePixels);
  EXPECT_EQ(platform::PresentCount(), 0);
  EXPECT_TRUE(platform::MainWindowExists()) << "releasing the display keeps the window";
}

TEST_F(PresentTest, UnsupportedFullScreenDepthShowsTheVideoModeMessage) {
  // Fails with one message box and returns 0; 15, 16, 24 and 32 are the full screen depths that
  // the test above opens.
  EXPECT_EQ(OpenDisplay(640, 480, 8, 0, "KOVA"), 0);
  ASSERT_EQ(platform::MessageLog().size(), 1u);
  EXPECT_EQ(platform::MessageLog()[0],
            "KOVA error: Videomode not supported!\nPlease switch to a 16, 24 or 32 BPP mode.");
}

TEST_F(PresentTest, CloseDestroysTheWindowAndRaisesQuitForGood) {
  ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
  ASSERT_TRUE(platform::LoadScript("0 close\n"));
  // One pump handles the whole close: the window and back buffer go and the flag goes up. The loop
  // below shows that later pumps do not clear it.
  PumpMessages();
  EXPECT_EQ(QuitRequested, 1);
  EXPECT_FALSE(platform::MainWindowExists());
  EXPECT_FALSE(platform::HasBackBuffer());
  for (int i = 0; i < 3; ++i) {
    PumpMessages();
    EXPECT_EQ(QuitRequested, 1);
  }
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

// A windowed failure reports its steps from the failed one back to the first, then the line with
// the code, so a later failure gives a longer list. Full screen shows a single box, and a window
// that cannot be created shows none.
TEST_F(PresentTest, EachFailedStepShowsItsMessagesAndLeavesNoWindow) {
  const std::string code = "KOVA error: Direct Draw Init Failed (80004005)\n";
  auto line = [](const char* s) { return std::string("KOVA error: ") + s; };
  struct Case {
    const char* failing;
    int windowed;
    std::vector<std::string> boxes;
  } cases[] = {
      {"window", 1, {}},
      {"window", 0, {}},
      {"device", 1, {line("-> DirectDrawCreate"), code}},
      {"backbuffer",
       1,
       {line("-> Generating BackBuffer"), line("-> SetClipper"), line("-> SetHwnd"), line("-> CreateClipper"),
        line("-> CreateSurface"), line("-> SetCooperativeLevel"), line("-> DirectDrawCreate"), code}},
      {"device", 0, {code}},
      {"backbuffer", 0, {line("Display mode not supported!\nPlease select different bit depth")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.failing) + (c.windowed ? " windowed" : " full screen"));
    // The failure switch is never turned off and the message log is compared whole, so each case
    // needs a new backend.
    Restart();
    platform::SetHeadlessFailure(c.failing, true);
    EXPECT_EQ(OpenDisplay(640, 480, 16, c.windowed, "KOVA"), 0);
    EXPECT_EQ(platform::MessageLog(), c.boxes);
    // A failure after the window was created has to take it down again.
    EXPECT_FALSE(platform::MainWindowExists());
    EXPECT_FALSE(platform::HasBackBuffer());
  }
}

TEST_F(PresentTest, FailedLockSkipsTheConversionButStillShowsTheBackBuffer) {
  ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
  std::vector<uint32_t> first(kFramePixels, 0x00111111), second(kFramePixels, 0x00222222);
  Present(first.data(), kFramePixels);
  // Switched on after the first Present, so the back buffer already holds a known page.
  platform::SetHeadlessFailure("lock", true);
  Present(second.data(), kFramePixels);
  // The count still rises although the lock failed, and the frame shown is the first page, since
  // the second was never converted into the back buffer.
  EXPECT_EQ(platform::PresentCount(), 2);
  EXPECT_EQ(platform::PresentedFrame()[0], 0x00111111u);
}

}  // namespace
}  // namespace kova
