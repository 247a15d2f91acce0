// Stored settings and the setup dialog: defaults, greyed controls, toggles, keyboard, Start/Cancel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/loop.h"
#include "app/setup.h"
#include "audio/music.h"
#include "audio/sound_effects.h"
#include "base/report.h"
#include "display/input.h"
#include "platform/platform.h"
#include "reset_globals.h"
#include "text/text.h"

namespace kova {
namespace {

// The dialog window as the pump last saw it (the record goes with the window).
platform::WindowRecord LastDialog;
// Installed through SetPumpWatch. It copies the record only while the window exists, so once
// RunSetupDialog has returned, LastDialog still holds the last caption, size and pixels for the
// checks.
void WatchDialog() {
  platform::WindowRecord d = platform::DialogRecord();
  if (d.exists) LastDialog = d;
}

// Drives the dialog in two ways. A script loaded before RunSetupDialog plays clicks and keys into
// the dialog's own loop, which suits tests of the result and the stored values. BeginSetupDialog
// followed by Click and Key sends events straight to SetupDialogProc, so Settings can be checked
// after each one. Both work on globals, hence the reset before and after each test.
class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetAll();  // and a fresh headless backend: an empty settings store
    setenv("KOVA_PLATFORM", "headless", 1);
    setenv("KOVA_HEADLESS_STEP_MS", "10", 1);
    unsetenv("KOVA_SETTINGS");
    ASSERT_TRUE(platform::Init()) << platform::LastError();
    setenv("KOVA_WINDIR", KOVA_BINARY_DIR, 1);
    WindowsFolderPath = KOVA_BINARY_DIR;
    // LastDialog belongs to this test file and outlives a test; without this line a test whose
    // dialog never opened would read the picture of the one before.
    LastDialog = platform::WindowRecord{};
    SetPumpWatch(WatchDialog);
  }
  void TearDown() override { test::ResetAll(); }

  // Gives the middle of a control as the "x y" a script's click line takes. Start, at 258,97 and
  // 75 by 22 large, gives 258 + 37 and 97 + 11, so "295 108". Tests call it before the dialog
  // runs, so DialogControlRect has to answer without an open window.
  static std::string Centre(int id) {
    ControlRect r;
    EXPECT_TRUE(DialogControlRect(id, &r));
    return std::to_string(r.x + r.width / 2) + " " + std::to_string(r.y + r.height / 2);
  }
  // Sends a press and a release to the same point, past the script and the pump. The release
  // carries buttons = 0 because nothing is held any more. A failed ASSERT here leaves only this
  // helper; the test itself goes on.
  static void Click(int id) {
    ControlRect r;
    ASSERT_TRUE(DialogControlRect(id, &r));
    platform::Event e;
    e.window = platform::kDialogWindow;
    e.x = r.x + r.width / 2;
    e.y = r.y + r.height / 2;
    e.type = platform::EventType::ButtonDown;
    e.buttons = platform::kButtonLeft;
    SetupDialogProc(e);
    e.type = platform::EventType::ButtonUp;
    e.buttons = 0;
    SetupDialogProc(e);
  }
  // Only the key-down is sent. Shift travels as a flag of the event, not as a key of its own.
  static void Key(int vk, bool shift = false) {
    platform::Event e;
    e.window = platform::kDialogWindow;
    e.type = platform::EventType::KeyDown;
    e.vk = vk;
    e.shift = shift;
    SetupDialogProc(e);
  }
  // Which of the dialog's ids are checked, and which enabled, as "id id ...".
  static std::string States(bool (*state)(int)) {
    std::string out;
    // The order of this list, not of the numbers, decides the order in the string: kIdShowSetup
    // comes last, so 1010 stands after 1013. Every id is followed by a blank, which the expected
    // strings must end with too.
    for (int id :
         {kIdFullScreen, kIdInWindow, kId16Bit, kId32Bit, kId24Bit, kIdSound, kIdSoundFx, kIdShowSetup})
      if (state(id)) out += std::to_string(id) + " ";
    return out;
  }
  static std::string Checked() { return States(DialogControlChecked); }
  static std::string Enabled() { return States(DialogControlEnabled); }
  static bool Stored(const char* name, uint32_t* value) { return platform::ReadSetting(name, value); }
};

TEST_F(SetupTest, FirstStartShowsTheDefaultsInTheConfigWindow) {
  ASSERT_TRUE(platform::LoadScript("100 click " + Centre(kIdStart) + "\n"));
  EXPECT_TRUE(RunSetupDialog(false));
  const platform::WindowRecord& dialog = LastDialog;
  EXPECT_EQ(dialog.caption, "KOVA Config");
  // 227 x 1.5 is 340.5 and 79 x 1.625 is 128.375; both lose their fraction.
  EXPECT_EQ(dialog.width, 340);   // 227 dialog units at 1.5
  EXPECT_EQ(dialog.height, 128);  // 79 at 1.625
  EXPECT_EQ(Checked(), "1000 1004 1012 1013 1010 ");
  EXPECT_EQ(Enabled(), "1000 1001 1003 1004 1005 1012 1013 1010 ");
  const char* names[] = {"Show setup", "bpp", "windowed", "sound", "soundfx"};
  const uint32_t want[] = {1, 32, 0, 1, 1};
  for (int i = 0; i < 5; ++i) {
    // 99 is none of the wanted values, so a read that leaves v untouched cannot pass.
    uint32_t v = 99;
    EXPECT_TRUE(Stored(names[i], &v)) << names[i];
    EXPECT_EQ(v, want[i]) << names[i];
  }
  EXPECT_EQ(SoundOn, 1);
  EXPECT_EQ(SoundEffectsOn, 1);
}

TEST_F(SetupTest, ControlsSitAtTheirDialogUnitPositions) {
  struct Case {
    int id, x, y, w, h;
  } cases[] = {
      {kIdStart, 258, 97, 75, 22}, {kIdCancel, 172, 97, 75, 22},    {kIdFullScreen, 15, 26, 75, 16},
      {kId24Bit, 121, 61, 49, 16}, {kIdShowSetup, 7, 104, 130, 16}, {kIdSoundFx, 226, 43, 79, 16},
  };
  for (const Case& c : cases) {
    ControlRect r;
    ASSERT_TRUE(DialogControlRect(c.id, &r));
    EXPECT_EQ(r.x, c.x) << c.id;
    EXPECT_EQ(r.y, c.y) << c.id;
    EXPECT_EQ(r.width, c.w) << c.id;
    EXPECT_EQ(r.height, c.h) << c.id;
  }
  ControlRect r;
  // An id the dialog does not have is refused, which lets Centre and Click notice a wrong one.
  EXPECT_FALSE(DialogControlRect(1234, &r));
}

TEST_F(SetupTest, InAWindowGreysTheDepthsAndSoundOffGreysTheEffects) {
  // LoadSettings fills Settings from the empty store, which gives the defaults; BeginSetupDialog
  // then sets the controls from Settings, so it has to come second.
  LoadSettings();
  BeginSetupDialog();
  Click(kIdInWindow);
  EXPECT_EQ(Settings.windowed, 1u);
  EXPECT_EQ(Enabled(), "1000 1001 1012 1013 1010 ");
  Click(kId16Bit);  // greyed: nothing happens
  EXPECT_EQ(Settings.bpp, 32u);
  Click(kIdFullScreen);
  EXPECT_EQ(Settings.windowed, 0u);
  // The depths come back with full screen, and bpp is still 32 because the greyed click did not
  // count.
  EXPECT_EQ(Enabled(), "1000 1001 1003 1004 1005 1012 1013 1010 ");
  Click(kId16Bit);
  EXPECT_EQ(Settings.bpp, 16u);
  // 1003 has replaced 1004: picking one depth unticks the other.
  EXPECT_EQ(Checked(), "1000 1003 1012 1013 1010 ");
  Click(kIdSound);
  EXPECT_EQ(Settings.sound, 0u);
  EXPECT_EQ(Enabled(), "1000 1001 1003 1004 1005 1012 1010 ");
  Click(kIdSoundFx);  // greyed
  // Greying keeps the stored choice, so the effects box returns with its old state when sound is
  // switched on again.
  EXPECT_EQ(Settings.soundfx, 1u);
  Click(kIdSound);
  EXPECT_EQ(Enabled(), "1000 1001 1003 1004 1005 1012 1013 1010 ");
}

TEST_F(SetupTest, StoredChoicesSetTheControlsWhenTheDialogOpens) {
  // The values are showSetup, bpp, windowed, sound and soundfx. 24 bit (1005) is checked below
  // although it is missing from the enabled ids: a greyed control still shows its choice.
  Settings = SettingsData{1, 24, 1, 0, 0};
  BeginSetupDialog();
  EXPECT_EQ(Checked(), "1001 1005 1010 ");
  EXPECT_EQ(Enabled(), "1000 1001 1012 1010 ");
  Settings = SettingsData{0, 15, 0, 1, 1};  // a depth the dialog does not offer checks none
  // Opening again takes every state afresh from Settings; nothing of the first round may linger.
  BeginSetupDialog();
  EXPECT_EQ(Checked(), "1000 1012 1013 ");
}

TEST_F(SetupTest, GreyedLabelsAreDrawnGrey) {
  // Counts nearly black pixels of a label in the last picture seen. The first 16 columns are left
  // out because the button or box itself is drawn there. Without a picture it returns -1, so a
  // check for 0 cannot pass by accident.
  auto darkPixels = [](int id) {
    ControlRect r;
    DialogControlRect(id, &r);
    const platform::WindowRecord& d = LastDialog;
    if (d.pixels.empty()) return -1;
    int black = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x + 16; x < r.x + r.width; ++x)
        black += (d.pixels[static_cast<size_t>(y) * d.width + x] & 0xFFFFFF) < 0x303030;
    return black;
  };
  ASSERT_TRUE(platform::LoadScript("100 click " + Centre(kIdInWindow) + "\n200 close\n"));
  // The dialog closes by Cancel; its last picture shows the greyed depths.
  EXPECT_FALSE(RunSetupDialog(false));
  EXPECT_EQ(darkPixels(kId16Bit), 0);
  EXPECT_GT(darkPixels(kIdFullScreen), 10);
}

TEST_F(SetupTest, SoundOffEndsWithBothRunTimeFlagsOffWhileSfxStaysStored) {
  ASSERT_TRUE(
      platform::LoadScript("100 click " + Centre(kIdSound) + "\n200 click " + Centre(kIdStart) + "\n"));
  EXPECT_TRUE(RunSetupDialog(false));
  EXPECT_EQ(SoundOn, 0);
  // SoundEffectsOn follows both settings: soundfx is stored as 1, yet the flag is 0 because sound
  // is off.
  EXPECT_EQ(SoundEffectsOn, 0);
  uint32_t v = 0;
  ASSERT_TRUE(Stored("sound", &v));
  EXPECT_EQ(v, 0u);
  ASSERT_TRUE(Stored("soundfx", &v));
  EXPECT_EQ(v, 1u);
}

TEST_F(SetupTest, ShowConfigOffSkipsTheDialogUntilACommandLineForcesIt) {
  // The three clicks untick the show box, choose the window and press Start, so the store holds
  // showSetup 0 and windowed 1 for the next start.
  ASSERT_TRUE(platform::LoadScript("100 click " + Centre(kIdShowSetup) + "\n200 click " +
                                   Centre(kIdInWindow) + "\n300 click " + Centre(kIdStart) + "\n"));
  EXPECT_TRUE(RunSetupDialog(false));
  // Next start: no dialog (a close would cancel it), the stored choices.
  ASSERT_TRUE(platform::LoadScript("100 close\n"));
  // Clearing Settings proves that the values checked below come from the store and not from the
  // first run.
  Settings = SettingsData{};
  EXPECT_TRUE(RunSetupDialog(false));
  EXPECT_EQ(Settings.windowed, 1u);
  EXPECT_EQ(Settings.showSetup, 0u);
  // Forced: the dialog is back, with its box ticked again; the close cancels it.
  EXPECT_FALSE(RunSetupDialog(true));
  EXPECT_TRUE(DialogControlChecked(kIdShowSetup));
  uint32_t v = 9;
  ASSERT_TRUE(Stored("Show setup", &v));
  EXPECT_EQ(v, 0u);  // a cancelled dialog stores nothing
}

TEST_F(SetupTest, CancelEscapeAndCloseWriteNothing) {
  for (const char* how : {"click", "key", "close"}) {
    // Each way out begins with a new platform and an empty store, so a value written in one round
    // cannot be mistaken for one of the next.
    platform::Shutdown();
    ASSERT_TRUE(platform::Init());
    std::string line = std::string(how) == "click" ? "click " + Centre(kIdCancel)
                       : std::string(how) == "key" ? std::string("key Escape")
                                                   : std::string("close");
    // Sound is toggled first, so there is a changed choice that a cancel has to throw away.
    ASSERT_TRUE(platform::LoadScript("50 click " + Centre(kIdSound) + "\n100 " + line + "\n"));
    EXPECT_FALSE(RunSetupDialog(false)) << how;
    uint32_t v = 0;
    for (const char* name : {"Show setup", "bpp", "windowed", "sound", "soundfx"})
      EXPECT_FALSE(Stored(name, &v)) << how << " " << name;
    EXPECT_EQ(platform::MessageLog().size(), 0u);
  }
}

TEST_F(SetupTest, KeyboardTabArrowsSpaceAndEnter) {
  LoadSettings();
  BeginSetupDialog();
  EXPECT_EQ(DialogFocus(), kIdStart);
  // Tab visits the buttons, the checked member of each radio group and the check boxes.
  std::string order;
  // Seven stops make a full round from Start (1) over Cancel (2) and back to Start. Each radio
  // group counts as a single stop.
  for (int i = 0; i < 7; ++i) {
    Key(kVkTab);
    order += std::to_string(DialogFocus()) + " ";
  }
  EXPECT_EQ(order, "2 1000 1004 1012 1013 1010 1 ");
  // Shift+Tab walks the same stops backwards.
  order.clear();
  for (int i = 0; i < 7; ++i) {
    Key(kVkTab, true);
    order += std::to_string(DialogFocus()) + " ";
  }
  EXPECT_EQ(order, "1010 1013 1012 1004 1000 2 1 ");
  // From Start the three Tabs pass Cancel and full screen and land on 32 bit. An arrow then moves
  // the focus and selects at once, in the order 16, 32, 24.
  Key(kVkTab);
  Key(kVkTab);
  Key(kVkTab);  // 32 bit
  Key(kVkDown);
  EXPECT_EQ(DialogFocus(), kId24Bit);
  EXPECT_EQ(Settings.bpp, 24u);
  Key(kVkDown);  // wraps to the group's first
  EXPECT_EQ(Settings.bpp, 16u);
  Key(kVkUp);
  EXPECT_EQ(Settings.bpp, 24u);
  Key(kVkTab);  // Enable Sound
  Key(kVkSpace);
  EXPECT_EQ(Settings.sound, 0u);
  EXPECT_FALSE(DialogControlChecked(kIdSound));
  Key(kVkTab);  // Enable SFX is greyed: skipped
  EXPECT_EQ(DialogFocus(), kIdShowSetup);
  // Zeroed before each closing key, so the result can only come from that key. Here the focus is
  // on a check box, and Enter still counts as Start.
  DialogResult = 0;
  Key(kVkReturn);
  EXPECT_EQ(DialogResult, 1);
  // Enter on a focused Cancel cancels; Escape always does.
  BeginSetupDialog();
  DialogResult = 0;
  // BeginSetupDialog has put the focus back on Start, so one Tab reaches Cancel.
  Key(kVkTab);
  Key(kVkReturn);
  EXPECT_EQ(DialogResult, 2);
  DialogResult = 0;
  Key(kVkEscape);
  EXPECT_EQ(DialogResult, 2);
}

}  // namespace
}  // namespace kova
