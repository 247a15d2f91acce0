// modgen: the written modules as libopenmpt reads them, and the score parser's errors.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include "modgen.h"
#include "platform/platform.h"

namespace kova::modgen {
namespace {

// Checks songs along two routes: Load has WriteMod turn a Song into module bytes and reads
// duration, counts and title back through libopenmpt, while other checks look straight at the Song
// that ParseScore fills from score text. Some tests chain both, parsing first and loading the
// result. Refused input is recognised by a false return, and for most bad scores also by the exact
// error text.
struct Loaded {
  double seconds = 0;
  int channels = 0, patterns = 0, samples = 0;
  std::string title;
};

// A failed write is recorded without stopping the test. A module libopenmpt cannot open leaves the
// zero defaults, so the caller's own expectations fail and no null module is queried.
Loaded Load(const Song& song) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(WriteMod(song, &bytes, &error)) << error;
  Loaded l;
  openmpt_module* mod =
      openmpt_module_create_from_memory2(bytes.data(), bytes.size(), &openmpt_log_func_silent, nullptr,
                                         &openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr);
  if (!mod) return l;
  l.seconds = openmpt_module_get_duration_seconds(mod);
  l.channels = openmpt_module_get_num_channels(mod);
  l.patterns = openmpt_module_get_num_patterns(mod);
  l.samples = openmpt_module_get_num_samples(mod);
  const char* title = openmpt_module_get_metadata(mod, "title");
  // The title is copied before the release, since the string belongs to libopenmpt's allocator and
  // must go back through openmpt_free_string.
  l.title = title;
  openmpt_free_string(title);
  const char* type = openmpt_module_get_metadata(mod, "type");
  EXPECT_STREQ(type, "mod");
  openmpt_free_string(type);
  openmpt_module_destroy(mod);
  return l;
}

TEST(Modgen, TestPieceIsAFourChannelModuleOfOnePattern) {
  Loaded l = Load(TestSong());
  EXPECT_EQ(l.channels, 4);
  EXPECT_EQ(l.patterns, 1);
  EXPECT_EQ(l.title, "kova test tone");
  // A tick lasts 2.5 / 125 = 0.02 s, so 32 rows of 3 ticks give 32 * 3 * 0.02 = 1.92 s.
  EXPECT_NEAR(l.seconds, 1.92, 0.001);  // 32 rows at speed 3, 125 BPM
}

TEST(Modgen, ScoreBecomesTheModuleItDescribes) {
  std::string text;
  ASSERT_EQ(platform::ReadHostFile(std::string(KOVA_SOURCE_DIR) + "/bench/audio/bench_score.txt",
                                   size_t(1) << 30, &text),
            platform::HostRead::Ok);
  Song song;
  std::string error;
  ASSERT_TRUE(ParseScore(text, &song, &error)) << error;
  EXPECT_EQ(song.order, (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(song.patterns[0].cells[0][0].period, NotePeriod("A-1"));
  EXPECT_EQ(song.patterns[0].cells[8][0].effect, 0xC);
  EXPECT_EQ(song.patterns[0].cells[8][0].param, 0x20);
  Loaded l = Load(song);
  EXPECT_EQ(l.title, "kova bench loop");
  EXPECT_EQ(l.patterns, 2);
  EXPECT_NEAR(l.seconds, 4 * 64 * 5 * 0.02, 0.001);  // four patterns at the speed F05 sets
}

TEST(Modgen, PatternCopiesAndWavInstruments) {
  std::string wav = std::string(KOVA_BINARY_DIR) + "/tests/audio/fixtures/page.wav";
  std::string score = "instrument 1 click file=" + wav +
                      "\npattern 0\n00 C-2 01 ...\npattern 1 copy 0\n10 E-2 01 ...\norder 0 1\n";
  Song song;
  std::string error;
  ASSERT_TRUE(ParseScore(score, &song, &error)) << error;
  // 300 ms of a +-100 square at 22050 Hz, as signed 8-bit.
  const Instrument& click = song.instruments[0];
  // 300 ms at 22050 Hz make 6615 samples. A MOD file counts sample length in 16-bit words, hence
  // the even 6616.
  EXPECT_EQ(click.data.size(), 6616u);
  EXPECT_EQ(click.data[0], -100);
  EXPECT_EQ(click.data[11], 100);
  EXPECT_EQ(click.loopLength, 0);
  EXPECT_EQ(song.patterns[1].cells[0][0].period, NotePeriod("C-2"));
  // Row numbers in a score are hexadecimal, so "10" lands in row 16. The copied pattern keeps row
  // 0 of its source, and its new row must not appear in pattern 0.
  EXPECT_EQ(song.patterns[1].cells[16][0].period, NotePeriod("E-2"));
  EXPECT_EQ(song.patterns[0].cells[16][0].period, 0);
  EXPECT_EQ(Load(song).patterns, 2);
  EXPECT_FALSE(ParseScore("instrument 1 x file=/nonexistent.wav", &song, &error));
  EXPECT_EQ(error, "line 1: cannot read '/nonexistent.wav'");
  EXPECT_FALSE(ParseScore("pattern 0 copy 0", &song, &error));
}

TEST(Modgen, NotesAndScoreErrors) {
  struct Note {
    const char* name;
    int period;
  } notes[] = {{"C-1", 856}, {"A-2", 254}, {"F#3", 151}, {"B-3", 113}, {"C-4", 0}, {"H-1", 0}, {"C1", 0}};
  for (const Note& n : notes) EXPECT_EQ(NotePeriod(n.name), n.period) << n.name;

  // Numbers just past a limit show how fields are read: row "40" is hexadecimal 64, one past the
  // last row, and instrument "20" is 32, one past 31. Blank lines count towards the line number.
  struct Case {
    const char* score;
    const char* error;
  } cases[] = {
      {"instrument 0 x", "line 1: instrument needs a number 1..31 and a name"},
      {"instrument 1 x wave=organ", "line 1: unknown wave 'organ'"},
      {"instrument 1 x volume=65", "line 1: volume must be 0..64"},
      {"\n00 C-1 01 ...", "line 2: row outside a pattern"},
      {"pattern 0\n40 C-1 01 ...", "line 2: unknown statement '40'"},
      {"pattern 0\n00 C-5 01 ...", "line 2: bad note 'C-5'"},
      {"pattern 0\n00 C-1 20 ...", "line 2: bad instrument '20'"},
      {"pattern 0\n00 C-1 01 G00", "line 2: bad effect 'G00'"},
      {"pattern 0\norder 0 1", "order names pattern 1 which is not defined"},
      {"tempo 125", "line 1: unknown statement 'tempo'"},
  };
  for (const Case& c : cases) {
    Song song;
    std::string error;
    EXPECT_FALSE(ParseScore(c.score, &song, &error)) << c.score;
    EXPECT_EQ(error, c.error) << c.score;
  }
  Song empty;
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(WriteMod(empty, &bytes, &error));
}

}  // namespace
}  // namespace kova::modgen
