// The pump and InputState: mouse mapping, clicks, keys, wheel, quit, cursors, window handlers.
#include "headless_env.h"

namespace kova {
namespace {

using platform::Event;
using platform::EventType;

// Feeds events to an open 640 x 480 window, pumps them and compares InputState with what a screen
// should see. Events come from Mouse, which injects one directly, or from a script, which releases
// them at given times. InputState follows only when PumpMessages runs, so several events queued
// before one pump show which of them wins. A position of -1 means that there is no click, and a
// test writes it back to play the screen that consumes one. The last tests turn to the cursor and
// to events of the splash and dialog windows.
class InputTest : public test::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
  }
  // Takes client area coordinates, not frame coordinates. buttons is the state after the event, so
  // a release of the only held button passes 0. The event is only queued; the caller pumps.
  static void Mouse(EventType type, int x, int y, uint32_t buttons) {
    Event e;
    e.type = type;
    e.window = platform::kMainWindow;
    e.x = x;
    e.y = y;
    e.buttons = buttons;
    platform::InjectEvent(e);
  }
};

// A 1600 x 960 client holds a 1280 x 960 picture between bars of 160, so x 1439 maps to (1439 -
// 160) / 2 = 639 and 1440 is already on the bar. At 640 x 600 the bars are above and below, 60
// high, so y 59 misses and y 60 is row 0. Fractions are dropped: 641 at double size gives 320.
TEST_F(InputTest, ScaledPictureMapsBackOntoTheFrameAndItsBarsTakeNoPosition) {
  // The picture is the largest 4:3 rectangle of the client area, centred; -1 marks a position
  // on a bar, which leaves the mouse where it was.
  struct Case {
    int clientW, clientH, x, y, frameX, frameY;
  } cases[] = {
      {1280, 960, 1279, 959, 639, 479}, {1280, 960, 0, 0, 0, 0},         {1280, 960, 641, 3, 320, 1},
      {640, 480, 639, 479, 639, 479},   {320, 240, 319, 239, 638, 478},  {1600, 960, 160, 0, 0, 0},
      {1600, 960, 1439, 959, 639, 479}, {1600, 960, 800, 480, 320, 240}, {1600, 960, 159, 480, -1, -1},
      {1600, 960, 1440, 480, -1, -1},   {1000, 500, 999, 250, -1, -1},   {1000, 500, 500, 250, 320, 240},
      {640, 600, 320, 59, -1, -1},      {640, 600, 320, 60, 320, 0},
  };
  for (const Case& c : cases) {
    platform::SetClientSize(c.clientW, c.clientH);
    // Reset for each case, so a bar position shows as -1 and not as the result of the case before.
    InputState.mouseX = InputState.mouseY = -1;
    Mouse(EventType::MouseMove, c.x, c.y, 0);
    PumpMessages();
    EXPECT_EQ(InputState.mouseX, c.frameX) << c.clientW << "x" << c.clientH << " at " << c.x;
    EXPECT_EQ(InputState.mouseY, c.frameY) << c.clientW << "x" << c.clientH << " at " << c.y;
  }
}

TEST_F(InputTest, ClicksOnTheBarsDoNothing) {
  platform::SetClientSize(1600, 960);  // bars 160 pixels wide left and right
  Mouse(EventType::ButtonDown, 50, 400, platform::kButtonLeft);
  PumpMessages();
  EXPECT_EQ(InputState.clickX, -1);
  EXPECT_EQ(InputState.leftDown, 1) << "the button's state still follows";
  // Dragged onto the picture with the button held: still no click.
  Mouse(EventType::MouseMove, 800, 480, platform::kButtonLeft);
  Mouse(EventType::ButtonUp, 800, 480, 0);
  PumpMessages();
  EXPECT_EQ(InputState.clickX, -1);
  Mouse(EventType::ButtonDown, 1550, 10, platform::kButtonRight);
  Mouse(EventType::ButtonUp, 1550, 10, 0);
  PumpMessages();
  EXPECT_EQ(InputState.rightX, -1);
  // One pixel inside the picture: (161 - 160) / 2 = 0 and 2 / 2 = 1.
  Mouse(EventType::ButtonDown, 161, 2, platform::kButtonLeft);
  PumpMessages();
  EXPECT_EQ(InputState.clickX, 0);
  EXPECT_EQ(InputState.clickY, 1);
}

TEST_F(InputTest, HeldLeftButtonStoresTheClickOnceWhereItWentDown) {
  // The press and both moves go through one pump: the click keeps the place of the press while the
  // mouse position ends at the last move.
  Mouse(EventType::ButtonDown, 10, 20, platform::kButtonLeft);
  Mouse(EventType::MouseMove, 30, 40, platform::kButtonLeft);
  Mouse(EventType::MouseMove, 50, 60, platform::kButtonLeft);
  PumpMessages();
  EXPECT_EQ(InputState.clickX, 10);
  EXPECT_EQ(InputState.clickY, 20);
  EXPECT_EQ(InputState.leftDown, 1);
  EXPECT_EQ(InputState.mouseX, 50);
  // A screen consumes the click; holding on does not bring it back.
  InputState.clickX = InputState.clickY = -1;
  // The move still carries the button, so taking clicks from the held state instead of the press
  // would bring the click back here.
  Mouse(EventType::MouseMove, 70, 80, platform::kButtonLeft);
  PumpMessages();
  EXPECT_EQ(InputState.clickX, -1);
  Mouse(EventType::ButtonUp, 70, 80, 0);
  Mouse(EventType::ButtonDown, 71, 81, platform::kButtonLeft);
  PumpMessages();
  EXPECT_EQ(InputState.clickX, 71);
}

// The position is taken from the press and from moves with the button held. The release at 9, 10
// carries no button, so 7, 8 stays for the screen to read.
TEST_F(InputTest, RightButtonPositionFollowsWhileHeld) {
  Mouse(EventType::ButtonDown, 5, 6, platform::kButtonRight);
  Mouse(EventType::MouseMove, 7, 8, platform::kButtonRight);
  Mouse(EventType::ButtonUp, 9, 10, 0);
  PumpMessages();
  EXPECT_EQ(InputState.rightX, 7);
  EXPECT_EQ(InputState.rightY, 8);
  EXPECT_EQ(InputState.rightDown, 0);
  EXPECT_EQ(InputState.clickX, -1) << "a right click is no left click";
}

TEST_F(InputTest, ScriptedEventsReachInputStateAtTheirTime) {
  ASSERT_TRUE(
      platform::LoadScript("3 key A\n"
                           "3 key Return\n"  // two keys between pumps: the second wins
                           "5 click 100 200\n"
                           "6 wheel -1\n"
                           "7 wheel +1\n"
                           "7 rclick 1 2\n"));
  // The checks count one millisecond per pump: the third pump delivers the events of 3 ms, the
  // fifth those of 5 ms.
  PumpMessages();
  PumpMessages();
  EXPECT_EQ(InputState.lastKey, 0) << "nothing before 3 ms";
  PumpMessages();
  EXPECT_EQ(InputState.lastKey, kVkReturn);
  PumpMessages();
  PumpMessages();
  EXPECT_EQ(InputState.clickX, 100);
  EXPECT_EQ(InputState.clickY, 200);
  EXPECT_EQ(InputState.leftDown, 0) << "a click is a press and a release";
  PumpMessages();
  EXPECT_EQ(InputState.wheel, -1) << "away from the reader";
  PumpMessages();
  // The result is 1 and not 0: wheel steps from separate pumps are not added up.
  EXPECT_EQ(InputState.wheel, 1);
  // The position survives the release that ends the scripted right click.
  EXPECT_EQ(InputState.rightX, 1);
}

TEST_F(InputTest, MinimisedWindowIgnoresMouseAndWheelButNotKeys) {
  // Gives the mouse a known position, so the check below can tell an ignored press from one that
  // moved it.
  Mouse(EventType::MouseMove, 100, 100, 0);
  PumpMessages();
  platform::SetMinimised(true);
  // Lets the window take note of being minimised before the press arrives.
  PumpMessages();
  Mouse(EventType::ButtonDown, 200, 200, platform::kButtonLeft);
  ASSERT_TRUE(platform::LoadScript("0 wheel +1\n0 key Escape\n"));
  PumpMessages();
  EXPECT_EQ(InputState.mouseX, 100);
  EXPECT_EQ(InputState.clickX, -1);
  EXPECT_EQ(InputState.wheel, 0);
  EXPECT_EQ(InputState.lastKey, kVkEscape);
}

TEST_F(InputTest, OnePumpEmptiesTheQueueAndRaisesTheQuitFlag) {
  // The moves run from 0, 0 to 4, 4; stopping after the first event would leave mouseX at 0.
  for (int i = 0; i < 5; ++i) Mouse(EventType::MouseMove, i, i, 0);
  PumpMessages();
  EXPECT_EQ(InputState.mouseX, 4);
  DestroyDisplayWindow();
  PumpMessages();  // the quit message: flag raised, return
  EXPECT_EQ(QuitRequested, 1);
}

// RequestCursor only notes the shape and the pump applies it, whereas SetCursorShape acts at once.
// CurrentCursorShape uses its own numbers, 104 for the arrow and 125 for the hand.
TEST_F(InputTest, CursorRequestTakesEffectAtTheNextPump) {
  EXPECT_EQ(CurrentCursorShape(), 104);
  EXPECT_EQ(platform::CurrentCursor(), platform::kCursorArrow) << "OpenDisplay makes the arrow current";
  RequestCursor(platform::kCursorHand);
  EXPECT_EQ(platform::CurrentCursor(), platform::kCursorArrow);
  PumpMessages();
  EXPECT_EQ(CurrentCursorShape(), 125);
  EXPECT_EQ(platform::CurrentCursor(), platform::kCursorHand);
  SetCursorShape(0);  // the current shape again
  EXPECT_EQ(CurrentCursorShape(), 125);
  SetCursorShape(7);  // no such cursor: the pointer is hidden
  EXPECT_EQ(platform::CurrentCursor(), 7);
}

TEST_F(InputTest, SplashAndDialogEventsAreKeptForTheirScreensInOrder) {
  std::vector<std::pair<platform::WindowId, EventType>> seen;
  auto take = [&seen] {
    // Taking the events empties the list, so they are gathered in seen to check their order across
    // both windows.
    for (const Event& e : TakeWindowEvents()) seen.push_back({e.window, e.type});
  };
  uint32_t pixel = 0;
  // The main window is open as well, yet the scripted key goes to the splash window and the later
  // click to the dialog.
  ASSERT_TRUE(platform::CreateSplashWindow(&pixel, 1, 1, {}));
  ASSERT_TRUE(platform::LoadScript("0 key Space\n"));
  PumpMessages();
  take();
  ASSERT_TRUE(platform::CreateDialogWindow("KOVA Config", 300, 120));
  ASSERT_TRUE(platform::LoadScript("0 click 10 10\n"));
  PumpMessages();
  PumpMessages();
  take();
  EXPECT_TRUE(TakeWindowEvents().empty()) << "each event is taken once";
  // One key press, then the press and release of the click.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].first, platform::kSplashWindow);
  EXPECT_EQ(seen[0].second, EventType::KeyDown);
  EXPECT_EQ(seen[1].first, platform::kDialogWindow);
  EXPECT_EQ(seen[1].second, EventType::ButtonDown);
  EXPECT_EQ(InputState.lastKey, 0) << "the main window saw none of it";
}

}  // namespace
}  // namespace kova
