// The headless backend: virtual clock, script grammar and routing, captured frames, audio out.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/input.h"
#include "platform/platform.h"
#include "reset_globals.h"

namespace kova {
namespace {

namespace p = platform;

// Runs the headless backend on its virtual clock and checks what it delivers or records: events,
// frames, sound, messages and windows. A test sets its KOVA_ variables, calls Start so that Init
// sees them, creates windows or loads a script, then pumps; a pump moves time by one step and
// hands out what has fallen due. The fixture has already started once with default settings before
// a test body runs. Temporary names carry the process id, so test processes running side by side
// do not share files.
std::string TempPath(const std::string& name) {
  return std::string(::testing::TempDir()) + "/kova_" + std::to_string(getpid()) + "_" + name;
}

// The read's result is dropped: a file that cannot be read comes back as an empty string, so
// callers check the content or its size.
std::string ReadAll(const std::string& path) {
  std::string text;
  kova::platform::ReadHostFile(path, size_t(1) << 30, &text);
  return text;
}

// The unnamed stream closes at the end of the statement, so the file is complete before a
// following Start reads it.
void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class Headless : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
  void TearDown() override {
    test::ResetThroughDisplay();
    p::ResetPlatform();
    // The environment belongs to the process, so a variable left set would change the start of the
    // next test.
    for (const char* v :
         {"KOVA_SCRIPT", "KOVA_HEADLESS_STEP_MS", "KOVA_LOCALTIME", "KOVA_AUDIO_OUT", "KOVA_HEADLESS_DEPTH"})
      unsetenv(v);
  }
  // A full restart: the clock is back at 100000 and the settings are read again. Init's result is
  // returned because some tests expect a refusal.
  bool Start() {
    test::ResetThroughDisplay();
    p::ResetPlatform();
    setenv("KOVA_PLATFORM", "headless", 1);
    return p::Init();
  }
};

TEST_F(Headless, ClockStartsAt100000AndMovesOnlyWithThePump) {
  EXPECT_EQ(p::Milliseconds(), 100000u);
  EXPECT_EQ(p::ProcessorClockMs(), 100000);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p::Milliseconds(), 100000u) << "reading never advances";
  // The default step is 1 ms, so two pumps give 100002. With a step of 20 below, one pump gives
  // 100020.
  PumpMessages();
  PumpMessages();
  EXPECT_EQ(p::Milliseconds(), 100002u);
  EXPECT_EQ(p::ProcessorClockMs(), 100002);
  setenv("KOVA_HEADLESS_STEP_MS", "20", 1);
  ASSERT_TRUE(Start()) << p::LastError();
  PumpMessages();
  EXPECT_EQ(p::Milliseconds(), 100020u);
  p::LocalTime t = p::Now();
  // Without KOVA_LOCALTIME the clock shows 12:34, packed here as 12 * 100 + 34.
  EXPECT_EQ(t.hour * 100 + t.minute, 1234);
  setenv("KOVA_LOCALTIME", "07:05", 1);
  ASSERT_TRUE(Start());
  t = p::Now();
  EXPECT_EQ(t.hour, 7);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(t.second, 0);
}

TEST_F(Headless, MalformedSettingsStopTheStartWithTheReason) {
  struct Case {
    const char* var;
    const char* value;
    const char* says;
  } cases[] = {
      {"KOVA_HEADLESS_STEP_MS", "0", "KOVA_HEADLESS_STEP_MS"},
      {"KOVA_HEADLESS_STEP_MS", "5ms", "KOVA_HEADLESS_STEP_MS"},
      {"KOVA_LOCALTIME", "25:00", "KOVA_LOCALTIME"},
      {"KOVA_LOCALTIME", "1234", "KOVA_LOCALTIME"},
      {"KOVA_HEADLESS_DEPTH", "8", "KOVA_HEADLESS_DEPTH"},
      {"KOVA_SCRIPT", "/nonexistent/script", "cannot read"},
  };
  for (const Case& c : cases) {
    setenv(c.var, c.value, 1);
    EXPECT_FALSE(Start()) << c.var << "=" << c.value;
    EXPECT_NE(p::LastError().find(c.says), std::string::npos) << p::LastError();
    // Unset before the next row, or this bad value could stop that start as well and hide the
    // row's own message.
    unsetenv(c.var);
  }
  // With the bad values gone the same process starts again, so a refused start leaves nothing that
  // blocks a later one.
  EXPECT_TRUE(Start());
}

TEST_F(Headless, ScriptLinesThatDoNotParseAreNamed) {
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"10 key Return\nten key A\n", "line 2: expected a time"},
      {"10 key Foo\n", "line 1: unknown key name 'Foo'"},
      {"10 key Shift+\n", "line 1: unknown key name 'Shift+'"},
      {"\n# note\n10 jump\n", "line 3: unknown command 'jump'"},
      {"10 click 5\n", "line 1: click needs two whole numbers"},
      {"10 click 5 x\n", "line 1: click needs"},
      {"10 wheel 2\n", "line 1: wheel needs +1 or -1"},
      {"10 snap\n", "line 1: snap needs a file name"},
      {"10 close now\n", "line 1: close takes no arguments"},
      {"-5 close\n", "line 1: expected a time"},
      {"10\n", "line 1: missing command"},
      {"10 key\n", "line 1: key needs one key name"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(p::LoadScript(c.text)) << c.text;
    EXPECT_NE(p::LastError().find(c.says), std::string::npos) << p::LastError();
  }
  // Through KOVA_SCRIPT the message names the file too.
  std::string path = TempPath("bad_script");
  // The bad command is on the second line, so the number in the message is not just the first
  // line's.
  WriteAll(path, "0 key A\n5 kez B\n");
  setenv("KOVA_SCRIPT", path.c_str(), 1);
  EXPECT_FALSE(Start());
  EXPECT_NE(p::LastError().find(path + " line 2: unknown command 'kez'"), std::string::npos)
      << p::LastError();
  std::remove(path.c_str());
}

TEST_F(Headless, KeyNamesGiveWindowsKeyCodes) {
  // Letters give the upper-case code whichever way they are written, so "z" is 'Z'. A modifier
  // does not change the code: "Alt+Q" is plain 'Q'.
  struct Case {
    const char* name;
    int vk;
  } cases[] = {
      {"Return", 0x0D}, {"Escape", 0x1B},    {"Space", 0x20},  {"Up", 0x26},       {"Down", 0x28},
      {"Left", 0x25},   {"Right", 0x27},     {"PageUp", 0x21}, {"PageDown", 0x22}, {"Home", 0x24},
      {"End", 0x23},    {"Backspace", 0x08}, {"F1", 0x70},     {"F10", 0x79},      {"A", 'A'},
      {"z", 'Z'},       {"0", '0'},          {"9", '9'},       {"Tab", 0x09},      {"-", 0xBD},
      {"=", 0xBB},      {",", 0xBC},         {".", 0xBE},      {"Alt+Q", 'Q'},
  };
  ASSERT_TRUE(p::CreateMainWindow("t", 0, 0, 640, 480, true));
  for (const Case& c : cases) {
    ASSERT_TRUE(p::LoadScript(std::string("0 key ") + c.name + "\n")) << p::LastError();
    PumpMessages();
    // No two rows share a code, so a key that failed to arrive would show up as the code of the
    // row before.
    EXPECT_EQ(InputState.lastKey, c.vk) << c.name;
  }
  EXPECT_FALSE(p::LoadScript("0 key F13\n"));
}

TEST_F(Headless, EventsGoToTheWindowThatIsUpInItsOwnPixels) {
  ASSERT_TRUE(p::CreateMainWindow("t", 0, 0, 640, 480, true));
  std::vector<uint32_t> splash(200 * 100, 0x00FF0000);
  // An empty mask is accepted; a mask that is given must have one byte for each pixel.
  ASSERT_TRUE(p::CreateSplashWindow(splash.data(), 200, 100, {}));
  ASSERT_TRUE(p::CreateDialogWindow("KOVA Config", 300, 120));
  ASSERT_TRUE(p::LoadScript("1 click 7 8\n2 close\n3 key A\n4 key Shift+B\n5 key C\n"));
  // Pumps one step of 1 ms and drains the queue, so each call returns just the events of one
  // script time.
  auto next = [] {
    p::PumpStep(false);
    std::vector<p::Event> got;
    p::Event e;
    while (p::PollEvent(&e)) got.push_back(e);
    return got;
  };
  std::vector<p::Event> got = next();
  // One click line makes two events in the same pump, a press and a release. The button field
  // holds the state after the change: left on the press, 0 on the release.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].window, p::kDialogWindow);
  EXPECT_EQ(got[0].type, p::EventType::ButtonDown);
  EXPECT_EQ(got[0].buttons, p::kButtonLeft);
  EXPECT_EQ(got[0].x, 7);
  EXPECT_EQ(got[1].type, p::EventType::ButtonUp);
  EXPECT_EQ(got[1].buttons, 0u);
  got = next();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, p::EventType::Close);
  EXPECT_EQ(got[0].window, p::kDialogWindow);
  // The Close event only asks; the dialog stays up until it is destroyed here. From then on the
  // splash window is next in line, and the main window gets events only after that is gone too.
  p::DestroyDialogWindow();
  got = next();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].window, p::kSplashWindow);
  p::DestroySplashWindow();
  got = next();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].window, p::kMainWindow);
  EXPECT_EQ(got[0].vk, 'B');
  EXPECT_TRUE(got[0].shift);
  got = next();
  ASSERT_EQ(got.size(), 1u);
  // Shift was held for the key at 4 ms only; it does not stick to the next one.
  EXPECT_EQ(got[0].vk, 'C');
  EXPECT_FALSE(got[0].shift);
}

TEST_F(Headless, EventsFireAtTheFirstPumpThatReachesTheirTime) {
  setenv("KOVA_HEADLESS_STEP_MS", "7", 1);
  std::string path = TempPath("timing_script");
  // Out of order on purpose: events fire in time order.
  WriteAll(path, "20 key B\n# comment\n\n0 key A\n21 key C\n");
  setenv("KOVA_SCRIPT", path.c_str(), 1);
  ASSERT_TRUE(Start()) << p::LastError();
  ASSERT_TRUE(p::CreateMainWindow("t", 0, 0, 640, 480, true));
  std::vector<int> keyAt;  // virtual ms since start at which each key arrived
  std::vector<int> keys;
  // With a step of 7 the pumps fall at 7, 14, 21, 28, 35 and 42 ms. A, due at 0, arrives at 7; B
  // at 20 and C at 21 both wait for the pump at 21.
  for (int i = 0; i < 6; ++i) {
    // Cleared before the pump, so a nonzero value afterwards is a key from this pump and not an
    // older one.
    InputState.lastKey = 0;
    PumpMessages();
    if (InputState.lastKey) {
      keys.push_back(InputState.lastKey);
      keyAt.push_back(static_cast<int>(p::Milliseconds() - 100000));
    }
  }
  ASSERT_EQ(keys, (std::vector<int>{'A', 'C'})) << "B and C fall due at the same pump, C wins";
  EXPECT_EQ(keyAt, (std::vector<int>{7, 21}));
  std::remove(path.c_str());
}

// Reads a PNG into 0x00RRGGBB pixels. When the file cannot be opened as PNG the result is empty
// and w and h stay as they were, so callers set them to 0 first.
std::vector<uint32_t> ReadPng(const std::string& path, int* w, int* h) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint32_t> pixels;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
  // The format is chosen between the two libpng calls: the first fills in the size, the second
  // converts. BGRA bytes form 0xAARRGGBB in a little-endian 32-bit word, and the loop below drops
  // the alpha.
  image.format = PNG_FORMAT_BGRA;
  pixels.resize(image.width * image.height);
  png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
  *w = static_cast<int>(image.width);
  *h = static_cast<int>(image.height);
  for (auto& px : pixels) px &= 0x00FFFFFF;
  return pixels;
}

TEST_F(Headless, SnapWritesTheLastPresentedPageAndRepeatsByteForByte) {
  std::string first = TempPath("a.png"), second = TempPath("b.png");
  std::string files[2] = {first, second};
  // The whole run is done twice from a fresh start, with only the output name changed, so the two
  // files can be compared.
  for (const std::string& out : files) {
    std::string script = TempPath("snap_script");
    WriteAll(script, "0 snap " + out + "\n");
    setenv("KOVA_SCRIPT", script.c_str(), 1);
    ASSERT_TRUE(Start()) << p::LastError();
    ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
    std::vector<uint32_t> page(kFramePixels);
    // Colour depends on column and row, so a shifted line or swapped channels would show. Column 1
    // of row 1 is 0x010203 + 1 = 0x010204.
    for (int i = 0; i < kFramePixels; ++i) page[i] = (i % 640) * 0x010203u + (i / 640);
    Present(page.data(), kFramePixels);
    std::vector<uint32_t> other(kFramePixels, 0x00FFFFFF);
    Present(other.data(), 0);  // a failed conversion still shows the page already there
    // The snap is due at time 0 and fires at this first pump, so both Present calls have to come
    // before it.
    PumpMessages();
    int w = 0, h = 0;
    std::vector<uint32_t> got = ReadPng(out, &w, &h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    // The pattern runs past 24 bits: column 255 of row 0 is 0x010100FD. ReadPng clears the top
    // byte, so it is cleared here too before comparing.
    for (int i = 0; i < kFramePixels; ++i) page[i] &= 0x00FFFFFF;
    EXPECT_EQ(got, page);
    std::remove(script.c_str());
  }
  std::string a = ReadAll(first), b = ReadAll(second);
  // Two unreadable files would both come back empty and compare equal, so one is checked for
  // content first.
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  std::remove(first.c_str());
  std::remove(second.c_str());
}

TEST_F(Headless, SixteenBitFramesShowWhatAFiveSixFiveScreenShows) {
  // SetUp has already started at the default depth; the setting takes hold with the second Start.
  setenv("KOVA_HEADLESS_DEPTH", "16", 1);
  ASSERT_TRUE(Start());
  ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
  std::vector<uint32_t> page(kFramePixels, 0x00FFFFFF);
  // Each channel drops its low three bits: 0x12 becomes 2, 0x34 becomes 6 and 0x56 becomes 10.
  page[1] = 0x00123456;
  Present(page.data(), kFramePixels);
  // The frame comes back as 32-bit pixels, with a field's high bits repeated below it to fill 8
  // bits. Blue 10 of 31 gives 80 + 2 = 0x52, and green 62 of 63 gives 248 + 3 = 0xFB.
  std::vector<uint32_t> frame = p::PresentedFrame();
  // White converts to 0xFFDF: green 62 of 63 with bit 5 clear.
  EXPECT_EQ(frame[0], 0x00FFFBFFu);
  // 0x118A: red 2, green 6 (of 31, shown as 12 of 63), blue 10.
  EXPECT_EQ(frame[1], (0x10u << 16) | (0x30u << 8) | 0x52u);
}

TEST_F(Headless, AudioIsPulledWithVirtualTimeIntoAWavFile) {
  std::string wav = TempPath("out.wav");
  setenv("KOVA_AUDIO_OUT", wav.c_str(), 1);
  ASSERT_TRUE(Start());
  // Static, so the callback can reach them without a capture; a lambda with captures would not
  // convert to a plain function pointer. They are zeroed by hand because statics outlive one run
  // of the test.
  static int calls;
  static long frames;
  calls = 0;
  frames = 0;
  // n counts stereo frames, so the buffer holds 2 * n samples. The left one carries the running
  // frame number, the right one stays -1.
  auto callback = [](int16_t* out, int n, void*) {
    ++calls;
    for (int i = 0; i < n; ++i) {
      out[2 * i] = static_cast<int16_t>(frames + i);
      out[2 * i + 1] = -1;
    }
    frames += n;
  };
  ASSERT_TRUE(p::OpenAudio(callback, nullptr));
  EXPECT_TRUE(p::AudioOpen());
  // Rounding down to 44 frames at each pump would give only 44000 here, so the tenth left over has
  // to be carried along.
  for (int i = 0; i < 1000; ++i) p::PumpStep(false);  // one virtual second
  EXPECT_EQ(frames, 44100) << "44.1 frames a millisecond, no fraction lost";
  for (int i = 0; i < 10; ++i) p::PumpStep(false);
  EXPECT_EQ(frames, 44100 + 441);
  p::CloseAudio();
  EXPECT_FALSE(p::AudioOpen());
  std::string bytes = ReadAll(wav);
  // A 44-byte header and 4 bytes a frame: 44541 frames make 178164 bytes of sound and 178208 in
  // all.
  ASSERT_EQ(bytes.size(), 44u + 4u * (44100 + 441));
  // Copies the four bytes out, since the offset need not be aligned. WAV numbers are
  // little-endian, so the host must be as well.
  auto u32 = [&](size_t at) {
    uint32_t v;
    memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // The RIFF length leaves out its own first 8 bytes; the length at offset 40 counts the sound
  // data alone.
  EXPECT_EQ(u32(4), bytes.size() - 8);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(u32(40), 4u * (44100 + 441));
  int16_t sample;
  // The left sample of frame 1000 holds 1000, which shows that pulled blocks are written in order
  // and without gaps.
  memcpy(&sample, bytes.data() + 44 + 4 * 1000, 2);
  EXPECT_EQ(sample, 1000);
  std::remove(wav.c_str());
}

TEST_F(Headless, ShutdownFixesUpTheWavHeaderOfAnOpenDevice) {
  std::string wav = TempPath("open.wav");
  setenv("KOVA_AUDIO_OUT", wav.c_str(), 1);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(p::OpenAudio([](int16_t*, int, void*) {}, nullptr));
  for (int i = 0; i < 10; ++i) p::PumpStep(false);
  // CloseAudio is left out on purpose: Shutdown alone must write the final lengths. Ten pumps give
  // 441 frames, or 1764 bytes.
  p::Shutdown();
  std::string bytes = ReadAll(wav);
  ASSERT_EQ(bytes.size(), 44u + 441u * 4);
  uint32_t data;
  memcpy(&data, bytes.data() + 40, 4);
  EXPECT_EQ(data, 441u * 4);
  std::remove(wav.c_str());
}

TEST_F(Headless, MessageBoxesAndLinkTargetsAreRecorded) {
  p::MessageBox("Couldn't load module", "KOVA error");
  ASSERT_EQ(p::MessageLog().size(), 1u);
  EXPECT_EQ(p::MessageLog()[0], "KOVA error: Couldn't load module");
  EXPECT_TRUE(p::OpenExternal("http://example.org/"));
  EXPECT_FALSE(p::OpenExternal("--help"));
  EXPECT_FALSE(p::OpenExternal(""));
  // Refused targets are not recorded, so only the first of the three calls shows in the list.
  ASSERT_EQ(p::OpenedTargets().size(), 1u);
  EXPECT_EQ(p::OpenedTargets()[0], "http://example.org/");
}

TEST_F(Headless, SplashAndDialogRecordWhatTheyWereAskedFor) {
  uint32_t pixels[6] = {1, 2, 3, 4, 5, 6};
  std::vector<uint8_t> mask = {1, 0, 1, 0, 1, 0};
  EXPECT_FALSE(p::CreateSplashWindow(pixels, 3, 2, {1, 0}));  // mask of the wrong size
  ASSERT_TRUE(p::CreateSplashWindow(pixels, 3, 2, mask));
  p::WindowRecord s = p::SplashRecord();
  EXPECT_TRUE(s.exists);
  EXPECT_EQ(s.width, 3);
  EXPECT_EQ(s.pixels[5], 6u);
  EXPECT_EQ(s.mask, mask);
  ASSERT_TRUE(p::CreateDialogWindow("KOVA Config", 3, 2));
  p::PresentDialog(pixels, 3, 2);
  EXPECT_EQ(p::DialogRecord().caption, "KOVA Config");
  EXPECT_EQ(p::DialogRecord().pixels[0], 1u);
  p::DestroyDialogWindow();
  EXPECT_FALSE(p::DialogWindowExists());
}

TEST(FitPicture, LargestCentredFourByThreeRectangle) {
  // The side that runs out first sets the size, and fractions are cut. 1600x1000 is bound by
  // height: 1000 * 4 / 3 gives 1333, and the left margin is 267 / 2 = 133. 640x800 is bound by
  // width: 480 high, with (800 - 480) / 2 = 160 above. 1x1 keeps one pixel although 3/4 of 1 would
  // cut to 0, and a zero width gives an empty picture.
  struct Case {
    int w, h, x, y, pw, ph;
  } cases[] = {
      {640, 480, 0, 0, 640, 480},
      {1280, 960, 0, 0, 1280, 960},
      {1680, 1050, 140, 0, 1400, 1050},
      {1600, 1000, 133, 0, 1333, 1000},
      {640, 800, 0, 160, 640, 480},
      {641, 481, 0, 0, 641, 480},
      {1, 1, 0, 0, 1, 1},
      {0, 480, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    p::PictureRect r = p::FitPicture(c.w, c.h);
    EXPECT_EQ(r.x, c.x) << c.w << "x" << c.h;
    EXPECT_EQ(r.y, c.y) << c.w << "x" << c.h;
    EXPECT_EQ(r.width, c.pw) << c.w << "x" << c.h;
    EXPECT_EQ(r.height, c.ph) << c.w << "x" << c.h;
  }
}

TEST_F(Headless, AShownMainWindowIsAskedToDrawItselfOnce) {
  ASSERT_TRUE(p::CreateMainWindow("t", 0, 0, 640, 480, true));
  p::Event e;
  // Creating the window queues nothing; the Refresh comes from showing it, and the second call
  // adds no other.
  EXPECT_FALSE(p::PollEvent(&e));
  p::ShowMainWindow();
  p::ShowMainWindow();
  ASSERT_TRUE(p::PollEvent(&e));
  EXPECT_EQ(e.type, p::EventType::Refresh);
  EXPECT_EQ(e.window, p::kMainWindow);
  EXPECT_FALSE(p::PollEvent(&e));
}

TEST_F(Headless, AnEndSignalClosesTheWindowThatIsUp) {
  struct Case {
    int sig;
    bool dialog, main;
    p::EventType type;
    p::WindowId window;
  } cases[] = {
      {SIGTERM, true, false, p::EventType::Close, p::kDialogWindow},
      {SIGINT, false, true, p::EventType::Close, p::kMainWindow},
      {SIGHUP, false, false, p::EventType::Close, p::kSplashWindow},
  };
  uint32_t pixel = 0;
  // Installed once, ahead of the loop; the handlers must go on working through the restart in each
  // round.
  p::CatchEndSignals();
  for (const Case& c : cases) {
    // The restart also takes down the window of the round before, so only the one created below
    // can receive the Close.
    Start();
    if (c.dialog) ASSERT_TRUE(p::CreateDialogWindow("KOVA Config", 10, 10));
    if (c.main) ASSERT_TRUE(p::CreateMainWindow("t", 0, 0, 640, 480, true));
    if (!c.dialog && !c.main) ASSERT_TRUE(p::CreateSplashWindow(&pixel, 1, 1, {}));
    // raise returns only after the handler has run, so the signal is already noted when the queue
    // is polled.
    raise(c.sig);
    p::Event e;
    EXPECT_FALSE(p::PollEvent(&e)) << "noted, and handled at the next pump";
    p::PumpStep(0);
    ASSERT_TRUE(p::PollEvent(&e)) << c.sig;
    EXPECT_EQ(e.type, c.type) << c.sig;
    EXPECT_EQ(e.window, c.window) << c.sig;
    // The noted signal is used up by the first pump; a second pump must not close again.
    p::PumpStep(0);
    EXPECT_FALSE(p::PollEvent(&e)) << "once";
  }
  // With no window up the program is told to quit.
  Start();
  raise(SIGTERM);
  PumpMessages();
  EXPECT_EQ(QuitRequested, 1);
}

TEST_F(Headless, AScriptThatEndsWithoutCloseIsClosedSixtySecondsLater) {
  ASSERT_TRUE(p::CreateMainWindow("t", 0, 0, 640, 480, true));
  ASSERT_TRUE(p::LoadScript("10 key A\n"));
  ::testing::internal::CaptureStderr();
  p::Event e;
  int closedAt = -1;
  // A pump is 1 ms, so the loop counter equals the virtual time since the start. The bound of
  // 61000 ends the loop if no Close comes.
  for (int ms = 1; ms <= 61000 && closedAt < 0; ++ms) {
    p::PumpStep(0);
    while (p::PollEvent(&e))
      if (e.type == p::EventType::Close) closedAt = ms;
  }
  std::string err = ::testing::internal::GetCapturedStderr();
  // The last script event is at 10 ms, and 60000 ms later makes 60010.
  EXPECT_EQ(closedAt, 60010);
  EXPECT_NE(err.find("the script ended without close"), std::string::npos) << err;
  // A script that closes by itself gets no second close.
  ASSERT_TRUE(p::LoadScript("10 close\n"));
  int closes = 0;
  // 70100 ms runs well past the 60010 at which an automatic close would follow, so a second one
  // would be counted.
  for (int ms = 0; ms < 70100; ++ms) {
    p::PumpStep(0);
    while (p::PollEvent(&e)) closes += e.type == p::EventType::Close;
  }
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace kova
