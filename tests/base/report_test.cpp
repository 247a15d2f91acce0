// The fatal report (text, order, effects) and the engine and beat clocks.
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "display/headless_env.h"

namespace kova {
namespace {

// Raises reports through ReportException, ErrorBox and Report, then checks what each one left
// behind: a message box, a line on standard error or in the log sink, and a stored text and
// record. The report log is shared state, so the order of calls matters: the first report since a
// reset takes the box, and ResetReports opens a new run. The clock tests depend on headless time,
// which moves 1 ms with each PumpMessages call or jumps with AdvanceClock, so tick and beat counts
// come out exact.
class ReportTest : public test::HeadlessTest {};

TEST_F(ReportTest, ReportExceptionFormatsAndErrorBoxEndsTheDisplay) {
  ASSERT_EQ(OpenDisplay(640, 480, 32, 1, "KOVA"), 1);
  std::vector<uint32_t> page(kFramePixels, 0x00FFFFFF);
  Present(page.data(), kFramePixels);
  ReportException("- config not loaded!");
  ASSERT_EQ(platform::MessageLog().size(), 1u);
  EXPECT_EQ(platform::MessageLog()[0], "KOVA error: EXCEPTION: '- config not loaded!'\n");
  EXPECT_EQ(ReportTexts().at(0), "EXCEPTION: '- config not loaded!'\n");
  EXPECT_FALSE(platform::HasBackBuffer());
  EXPECT_FALSE(platform::MainWindowExists());
  EXPECT_EQ(QuitRequested, 0) << "the quit arrives with the next pump";
  PumpMessages();
  EXPECT_EQ(QuitRequested, 1);
  // Present is inert from now on, even with a back buffer made again behind its back.
  ASSERT_TRUE(platform::CreateMainWindow("x", 0, 0, 640, 480, true));
  ASSERT_TRUE(platform::OpenVideoDevice());
  ASSERT_TRUE(platform::CreateBackBuffer(640, 480, 32));
  Present(page.data(), kFramePixels);
  // Still the one frame shown before the report: the second Present did not reach the platform
  // although a window, a device and a back buffer exist again.
  EXPECT_EQ(platform::PresentCount(), 1);
}

TEST_F(ReportTest, OnlyTheFirstReportOfARunBecomesABox) {
  testing::internal::CaptureStderr();
  ReportException("- bitmap 'full' not found!");
  ErrorBox("TTF ERROR: can't load truetype char!");
  ErrorBox("TTF ERROR: can't load truetype char!");
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(platform::MessageLog().size(), 1u);
  EXPECT_EQ(platform::MessageLog()[0], "KOVA error: EXCEPTION: '- bitmap 'full' not found!'\n");
  // The later ones are still told, on standard error only, and counted.
  EXPECT_EQ(ReportCount(), 3);
  size_t later = 0;
  // The search resumes one character past each hit, so every occurrence is counted once and the
  // loop ends at npos.
  for (size_t at = err.find("TTF ERROR: can't load truetype char!"); at != std::string::npos;
       at = err.find("TTF ERROR: can't load truetype char!", at + 1))
    ++later;
  EXPECT_EQ(later, 2u) << err;
  // A new run (tests, tools) shows its first report again.
  ResetReports();
  ReportException("- config not loaded!");
  EXPECT_EQ(platform::MessageLog().size(), 2u);
}

TEST_F(ReportTest, EachReportIsKeptAsARecordBesideItsText) {
  struct Case {
    std::function<void()> raise;
    ReportKind kind;
    const char* message;
    const char* text;
  } cases[] = {
      {[] { ReportException("- config not loaded!"); }, ReportKind::Exception, "- config not loaded!",
       "EXCEPTION: '- config not loaded!'\n"},
      {[] { ReportException("bad coords", ReportKind::Area); }, ReportKind::Area, "bad coords",
       "EXCEPTION: 'bad coords'\n"},
      {[] { ErrorBox("plain 'quoted' words"); }, ReportKind::Box, "plain 'quoted' words",
       "plain 'quoted' words"},
      {[] { Report(ReportKind::Font, "can't", "*** AUA Exception: 'can't'\n", "f.TTF"); }, ReportKind::Font,
       "can't", "*** AUA Exception: 'can't'\n"},
  };
  // Only the first report gets a box, so the other three would print to the test's own output
  // without this capture.
  testing::internal::CaptureStderr();
  for (const Case& c : cases) c.raise();
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(ReportRecords().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const ReportRecord& r = ReportRecords()[i];
    EXPECT_EQ(r.kind, cases[i].kind) << i;
    EXPECT_EQ(r.message, cases[i].message) << i;
    EXPECT_EQ(r.text, cases[i].text) << i;
    EXPECT_EQ(ReportTexts()[i], cases[i].text) << i;
    // Only the last case, index 3, passes a file name; the other ways of reporting leave the field
    // empty.
    EXPECT_EQ(r.file, i == 3 ? "f.TTF" : "") << i;
  }
  ResetReports();
  EXPECT_TRUE(ReportRecords().empty());
}

TEST_F(ReportTest, TheLinesForStandardErrorGoToTheSinkWhenOneIsSet) {
  struct Line {
    platform::LogCategory category;
    platform::LogPriority priority;
    std::string text;
  };
  std::vector<Line> lines;
  // The lambda captures nothing and reaches the vector through the user pointer. Line stores the
  // text as a std::string, so it stays valid after the callback returns.
  platform::SetLogSink(
      [](platform::LogCategory category, platform::LogPriority priority, const char* line, void* user) {
        static_cast<std::vector<Line>*>(user)->push_back(Line{category, priority, line});
      },
      &lines);
  testing::internal::CaptureStderr();
  ReportException("first");
  ReportException("second");
  const std::string err = testing::internal::GetCapturedStderr();
  // The sink holds the address of a local vector, so it has to be removed before the test ends.
  platform::SetLogSink(nullptr, nullptr);
  EXPECT_EQ(err, "");
  // The box's echo (the application's words), then the later report (a critical error), each
  // without its own newline.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "KOVA error: EXCEPTION: 'first'\n");
  EXPECT_EQ(lines[0].category, platform::LogCategory::Application);
  EXPECT_EQ(lines[0].priority, platform::LogPriority::Info);
  EXPECT_EQ(lines[1].text, "KOVA error: EXCEPTION: 'second'\n");
  EXPECT_EQ(lines[1].category, platform::LogCategory::Error);
  EXPECT_EQ(lines[1].priority, platform::LogPriority::Critical);
  // Without the sink they reach stderr again, as before.
  testing::internal::CaptureStderr();
  ReportException("third");
  // One newline belongs to the report text and standard error adds the second; the sink got the
  // same kind of line with just the first.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "KOVA error: EXCEPTION: 'third'\n\n");
  EXPECT_EQ(lines.size(), 2u);
}

TEST_F(ReportTest, ErrorBoxWithoutTextShowsNothingAndLongMessagesAreCut) {
  ErrorBox(nullptr);
  EXPECT_TRUE(platform::MessageLog().empty());
  EXPECT_EQ(ReportCount(), 0);
  std::string huge(5000, 'x');
  ReportException(huge.c_str());
  ASSERT_EQ(ReportCount(), 1);
  // The prefix "EXCEPTION: '" takes 12 characters, which leaves 1011 for the x's; the closing
  // quote and the newline are cut off too.
  EXPECT_EQ(ReportTexts()[0].size(), 1023u);  // the 1024-character buffer
  EXPECT_EQ(ReportTexts()[0].rfind("EXCEPTION: 'xxx", 0), 0u);
}

TEST_F(ReportTest, TicksAreTwentyMillisecondsAndSurviveTheCounterWraps) {
  // Headless time starts at 100000 ms.
  EXPECT_EQ(GetTicks(), 5000);
  for (int i = 0; i < 40; ++i) PumpMessages();
  // 100000 ms / 20 gives 5000, and 40 pumps of 1 ms add two ticks.
  EXPECT_EQ(GetTicks(), 5002);
  // Around 2^31 ms (where a plain signed division jumps) and around 2^32 (the wrap).
  for (uint64_t target : {0x80000000ull, 0x100000000ull}) {
    // Puts the clock 1000 ms before the target, so the 2000 pumps below cross it in the middle of
    // the run.
    platform::AdvanceClock(static_cast<uint32_t>(target - 1000 - platform::Milliseconds()));
    int32_t t0 = GetTicks();
    for (int i = 0; i < 2000; ++i) {
      PumpMessages();
      GetTicks();  // screens read the clock every frame
    }
    // 2000 ms / 20 = 100 ticks. The difference is checked, not the absolute value, because the
    // count has to run on evenly across the boundary.
    EXPECT_EQ(static_cast<int32_t>(GetTicks() - t0), 100) << std::hex << target;
  }
}

TEST_F(ReportTest, BeatClockCountsFromTheMark) {
  ResetBeatClockMark();
  for (int i = 0; i < 895; ++i) PumpMessages();
  EXPECT_NEAR(BeatClock(), 895 / 447.7612f, 1e-4);
  // The whole-number clock divides by 447, and two such beats take 894 ms, so at 895 ms it already
  // shows 2 while BeatClock is still at about 1.9988.
  EXPECT_EQ(BeatClockInt(), 2);  // 895 / 447
  EXPECT_LT(BeatClock(), 2.0f);  // 895 ms is just short of two beats of 447.76 ms
  ResetBeatClockMark();
  EXPECT_EQ(BeatClockInt(), 0);
}

}  // namespace
}  // namespace kova
