// kovatool check on the demo issue and on broken copies of it: each problem found with its
// file and line, once. A broken copy is the demo's archive plus loose files, which win over
// it, or the demo's loose files alone (no kova.dat) with mistakes planted; an archive is also
// checked alone, without the loose files beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/harness.h"

namespace kova {
namespace {

using e2e::ReadAll;
using e2e::RunOptions;
using e2e::RunResult;
using e2e::TempFolder;

// KOVA_BINARY_DIR is a macro that expands to a string literal, so the compiler joins it to the
// path. The tests use this folder in two ways: checked as it stands, and as the source of the
// kova.dat that the broken copies start from.
const std::string kDemo = KOVA_BINARY_DIR "/demo/issue";

// Runs the tool as a separate process, so the tests see just its exit code and the text on its two
// output streams. It passes no KOVA_WINDIR, unlike CheckWith below; cases that depend on where a
// font comes from belong with CheckWith.
RunResult Check(const std::string& dir) {
  RunOptions run;
  run.program = e2e::BuildPath("tools/kovatool/kovatool");
  run.args = {"check", dir};
  run.timeoutSeconds = 120;
  return e2e::RunProgram(run);
}

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// The baseline for the broken copies: as the untouched demo yields exit code 0, a problem reported
// for a copy comes from what was planted in it.
TEST(Check, DemoIssuePasses) {
  RunResult r = Check(kDemo);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("no problems found"), std::string::npos) << r.out;
}

// One row of the table below. A row plants its mistake through cfgBefore, article or files and
// names one piece of text that the check has to print; members left empty add nothing to the copy.
struct Broken {
  // Becomes the last part of the test's name, so gtest needs it to be unique in the suite and made
  // of letters, digits and underscores only.
  const char* name;
  std::string cfgBefore;  // lines put in front of the demo's kova.cfg (the first line wins)
  std::string article;    // text of "broken.aua", listed in a topic of its own ("" for none)
  // The bytes are written as given, except for an entry named like kSmallPng, whose second member
  // is ignored. Data with zero bytes inside must be built with an explicit length, since a
  // std::string made from a plain literal ends at the first zero.
  std::vector<std::pair<std::string, std::string>> files;  // further loose files: name, bytes
  // Looked for as a substring, so it may be just the beginning of a line of the output.
  std::string expect;                                      // a line of the output
};

// Serves as a marker as well as a file name: the test compares each listed name with it and draws
// a picture instead of writing bytes. The row that uses it must also name the file in its
// configuration line.
const std::string kSmallPng = "small.png";  // written as a 320 x 240 picture when listed

// Each case its own test, so that they run side by side.
class CheckFinds : public ::testing::TestWithParam<Broken> {};

// Builds the folder from the archive and the loose files, runs the check once and looks for the
// expected text. The loose kova.cfg is written for each row, even when just an article is planted,
// because the article has to be listed there to be found.
TEST_P(CheckFinds, TheProblemWithFileAndLine) {
  const Broken& c = GetParam();
  const std::string demoCfg = ReadAll(e2e::SourcePath("demo/content/kova.cfg"));
  // Stops here when the file could not be read. With an empty text the copy's configuration would
  // hold nothing but the planted lines, and the result would say little about the mistake.
  ASSERT_FALSE(demoCfg.empty());
  // The first line declares a topic named "broken", and the second puts an article into it: topic
  // name, file, title. The same word at the start of the second line ties the two together.
  const std::string topic = "topic broken Broken\nbroken broken.aua The broken article\n";
  TempFolder dir;
  dir.Write("kova.dat", ReadAll(kDemo + "/kova.dat"));
  // The topic goes at the end so that it does not shift the line numbers of anything before it.
  // The inner parentheses are needed because + binds tighter than ?:, and without them the whole
  // sum would become the condition.
  dir.Write("kova.cfg", c.cfgBefore + demoCfg + (c.article.empty() ? "" : topic));
  if (!c.article.empty()) dir.Write("broken.aua", c.article);
  // Loose files are written after the archive and the configuration, but the order does not matter
  // here, since the tool starts only when the whole folder is ready.
  for (const auto& f : c.files) {
    if (f.first == kSmallPng) {
      e2e::Image small;
      small.width = 320;
      small.height = 240;
      // One value for each of the 76800 pixels. The picture has to be a valid one: the message
      // expected for it gives the size 320 x 240, which the check can only know after reading the
      // file.
      small.pixels.assign(320 * 240, 0x336699);
      // An ASSERT, because without the picture the check would complain about a missing file and
      // the failure would point at the wrong cause.
      ASSERT_TRUE(e2e::WritePng(dir.Path(kSmallPng), small));
    } else {
      dir.Write(f.first, f.second);
    }
  }
  RunResult r = Check(dir.Path());
  // Exit code 1 stands for problems found; a wrong command line gives 2, as the last line of the
  // archive test shows. A tool that failed to understand its arguments would therefore not pass
  // here.
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  // Asks only that the text occurs, not how often. The planted mistakes further down are held to
  // the stricter rule of exactly one occurrence.
  EXPECT_NE(r.out.find(c.expect), std::string::npos) << "want: " << c.expect << "\ngot:\n" << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    BrokenIssues, CheckFinds,
    ::testing::Values(
        Broken{"MissingPicture",
               "",
               "<size 12>A picture\nthat is not there:\n<image nothere.png>\n",
               {},
               "broken.aua:3: Image: file 'nothere.png' not found!"},
        Broken{"UnknownTag",
               "",
               "Fine text\n<blink>blinking</blink>\n",
               {},
               "broken.aua:2: unknown tag 'blink'!"},
        Broken{"UnclosedTag",
               "",
               "Line one\nline two <size 12\nand more text",
               {},
               "broken.aua:2: Tag not closed"},
        Broken{"TooManyPages",
               "",
               "first\n" + Repeat("<newpage>page\n", 50),
               {},
               "broken.aua:51: too many pages in article"},
        Broken{"OverflowingPage",
               "",
               "one\n<newpage>two " + Repeat("<br>", 40) + "end\n",
               {},
               "broken.aua:2: page 2 of 2 overflows"},
        Broken{"MenuBoxOutsideTheFrame",
               "!menu x 30\n",
               "",
               {},
               "kova.cfg:1: the main menu box leaves the frame"},
        Broken{"ArticleBoxOutsideTheFrame",
               "!articlemenu y 10\n",
               "",
               {},
               "kova.cfg:1: the article menu box leaves the frame"},
        Broken{"MissingFont",
               "",
               "Text\n<font nosuchface>in a face\nthat is not there\n",
               {},
               "broken.aua:2: can't load font 'nosuchface'"},
        // The names stand in the text before their tags: the line is the tag's, as the report records it.
        Broken{"MissingFontNamedEarlier",
               "",
               "The nosuchface look\n<size 12>as set\n<font nosuchface>here\n",
               {},
               "broken.aua:3: can't load font 'nosuchface'"},
        Broken{"MissingPictureNamedEarlier",
               "",
               "Where is nothere.png?\n<image nothere.png>\n",
               {},
               "broken.aua:2: Image: file 'nothere.png' not found!"},
        Broken{"MissingPictureNamedInAnEarlierTag",
               "",
               "<link nothere.png>the picture</link>\n\n<imagexy nothere.png 9 9>\n",
               {},
               "broken.aua:3: Image: file 'nothere.png' not found!"},
        Broken{"TitlePictureOfTheWrongSize",
               "!titlepic file small.png\n",
               "",
               {{kSmallPng, ""}},
               "kova.cfg:1: Illegal width/height in titlepic! ('small.png' is 320 x 240, must be 640 x 480)"},
        Broken{"MissingOutroPicture",
               "!outro pic gone.jpg\n",
               "",
               {},
               "kova.cfg:1: picture 'gone.jpg' cannot be read"},
        Broken{"PictureOfAnotherKind",
               "",
               "Text\n<image fake.png>\n",
               {{"fake.png", "GIF89a\x01\x00\x01\x00"}},
               "broken.aua:2: Image: 'fake.png' is not a picture KOVA can read (GIF)"},
        Broken{"OutroPictureOfAnotherKind",
               "!outro pic fake.jpg\n",
               "",
               {{"fake.jpg", std::string("II*\0\x08\0\0\0", 8)}},
               "kova.cfg:1: picture 'fake.jpg' cannot be read: it is not a picture KOVA can read (TIFF)"},
        Broken{"EffectThatIsNotASample",
               "!sound page title.jpg\n",
               "",
               {},
               "kova.cfg:1: - error loading sfx(page)! (samples have to be PCM wav, 8 or 16 bit, mono or "
               "stereo) "
               "('title.jpg': not a RIFF WAVE file)"},
        Broken{"MusicThatDoesNotOpen",
               "!music file1 nothere.mod\n",
               "",
               {},
               "kova.cfg:1: music 'nothere.mod' cannot be opened"},
        Broken{"MusicOfAnotherKind",
               "!music file1 tide.aac\n",
               "",
               {{"tide.aac", "no music in here"}},
               "kova.cfg:1: tide.aac: not a module, MP3, .mt2, Ogg, Opus, FLAC or WAV track"},
        Broken{"Mt2ThePlugInRefuses",
               "!music file1 bad.mt2\n",
               "",
               {{"bad.mt2", "no module in here"}},
               "kova.cfg:1: bad.mt2: the .mt2 plug-in cannot play it"},
        Broken{"ValueOfTheWrongType",
               "!splash pause soon\n",
               "",
               {},
               "kova.cfg:1: '!splash pause' must be a whole number, not 'soon' (the default is kept)"},
        Broken{"Bad3ds",
               "!outro 3ds bad.3ds\n",
               "",
               {{"bad.3ds", std::string("MM\x10\0\0\0garbage", 13)}},
               "kova.cfg:1: - load3ds failed!"},
        Broken{"Bad3vs",
               "!outro 3vs bad.3vs\n",
               "",
               {{"bad.3vs", "this is no 3VS file\n"}},
               "kova.cfg:1: - load3vs failed!"},
        Broken{"Missing3vs", "!outro 3vs gone.3vs\n", "", {}, "kova.cfg:1: - load3vs failed!"}),
    [](const ::testing::TestParamInfo<Broken>& info) { return std::string(info.param.name); });

// Two kinds of failure with the same exit code: a folder without a configuration is a finding on
// standard output, while a folder that does not exist is an error on standard error.
TEST(Check, WithoutConfig) {
  TempFolder dir;
  RunResult r = Check(dir.Path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("kova.cfg: - config not loaded!"), std::string::npos) << r.out;
  // A missing archive must not be mentioned at all here, so the search is for the bare file name
  // and not for one particular message.
  EXPECT_EQ(r.out.find("kova.dat"), std::string::npos) << "loose files need no archive:\n" << r.out;
  RunResult missing = Check(dir.Path("nothere"));
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot enter"), std::string::npos) << missing.err;
}

// ---------------------------------------------------------------- loose files, no kova.dat

// The demo's files as the build gathers them before packing.
const std::string kDemoFiles = KOVA_BINARY_DIR "/demo/content";

// Like Check, but the caller gives everything after the word "check", including options such as
// --archive, and decides which folder stands in for the machine's own.
RunResult CheckWith(const std::vector<std::string>& args, const std::string& windowsFolder) {
  RunOptions run;
  run.program = e2e::BuildPath("tools/kovatool/kovatool");
  run.args = args;
  // Puts the subcommand in front of the caller's arguments. It works on the copy in run, so the
  // caller's list is left as it was.
  run.args.insert(run.args.begin(), "check");
  // Fonts come from the issue or from this folder only, whatever the machine has.
  run.env["KOVA_WINDIR"] = windowsFolder;
  run.timeoutSeconds = 120;
  return e2e::RunProgram(run);
}

// Counts the places where piece begins, overlapping ones included, as each search resumes one
// character after the last hit: "aa" occurs twice in "aaa". An empty piece would match at each
// position and at the end, giving text.size() + 1, so expect must not be empty.
size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// A copy of the demo's files with one mistake planted.
struct Planted {
  // Under the same rule as Broken::name: unique in its suite, letters, digits and underscores.
  const char* name;
  // Usually a whole line with its newline. ByteOrderMark gives three bytes without one, so that
  // they stand directly before the first word of the demo's own first line.
  std::string cfgBefore;                                    // lines put in front of the demo's kova.cfg
  // The extension matters: the .txt rows expect messages about text screens, with sizes in rows
  // and pages, and the .aua rows expect messages about tags and text.
  std::string articleName;                                  // listed in a topic of its own ("" for none)
  std::string article;                                      // its bytes
  // The source is read from the build's untouched files, so a file listed in removed can still be
  // copied. The new name may contain folders, as "pics/chip.bmp" does.
  std::vector<std::pair<std::string, std::string>> copies;  // new name, demo file it copies
  // Applied before the copies, which lets a row replace a file: InterfacePictureOfTheWrongSize
  // takes away _topbar.jpg and then copies _help2.jpg to that name.
  std::vector<std::string> removed;                         // demo files taken away
  // Moved, not copied: a font still in the issue could be found there, and the row would not show
  // what happens when it comes from the machine.
  std::vector<std::string> machineFonts;                    // fonts moved to the machine's folder
  std::string expect;                    // a line of the output, which must stand there once
  // Messages that would be a second report of the same mistake or a wrong follow-up.
  // MissingRequiredFont, for example, must not also be told that a box leaves the frame. The
  // default lets a row end after expect.
  std::vector<std::string> absent = {};  // what must not be said
  // Comes after absent, so a row that needs files but forbids no message has to give an empty list
  // for absent first, as Utf8Scroller does.
  std::vector<std::pair<std::string, std::string>> written = {};  // further files: name, bytes
};

// A fixture of its own because gtest ties a suite to one parameter type, here Planted instead of
// Broken.
class PlantedMistake : public ::testing::TestWithParam<Planted> {};

// Copies the demo's loose files and changes the copy in a fixed order: remove, copy, move fonts
// away, write further files, then the article and the configuration. Later steps build on earlier
// ones, so keep the order when adding a step.
TEST_P(PlantedMistake, IsReportedOnceAtItsFileAndLine) {
  const Planted& c = GetParam();
  TempFolder dir, windows;
  std::filesystem::copy(kDemoFiles, dir.Path("issue"), std::filesystem::copy_options::recursive);
  const std::string issue = dir.Path("issue");
  // Must exist before the fonts are moved, since rename does not create folders. Rows without
  // machine fonts leave it empty, so a font missing from the issue is not found here either.
  std::filesystem::create_directories(windows.Path("fonts"));
  for (const std::string& f : c.removed) std::filesystem::remove(issue + "/" + f);
  for (const auto& copy : c.copies) {
    // For "pics/chip.bmp" this creates the folder pics; for a plain name the parent is the issue
    // folder, which already exists, and nothing happens.
    std::filesystem::create_directories(std::filesystem::path(issue + "/" + copy.first).parent_path());
    // Without an overwrite option copy_file throws if the target exists, so a file has to be
    // removed before it can be replaced. The rows with both twin.bmp and Twin.bmp therefore need a
    // file system that tells upper from lower case.
    std::filesystem::copy_file(kDemoFiles + "/" + copy.second, issue + "/" + copy.first);
  }
  // Runs after the copies because a moved font may be one of them: plain.ttf is first made from
  // cour.ttf and only then taken to the machine's folder.
  for (const std::string& f : c.machineFonts)
    std::filesystem::rename(issue + "/" + f, windows.Path("fonts/" + f));
  // The stream is a temporary, closed at the end of the statement, so the bytes are on disk before
  // the tool starts. Binary mode keeps them exactly as given, which the rows about encodings
  // depend on.
  for (const auto& w : c.written) std::ofstream(issue + "/" + w.first, std::ios::binary) << w.second;
  const std::string demoCfg = ReadAll(kDemoFiles + "/kova.cfg");
  ASSERT_FALSE(demoCfg.empty());
  // Built from the untouched file and kept in memory until the article is known, then written once
  // over the copied kova.cfg.
  std::string cfg = c.cfgBefore + demoCfg;
  if (!c.articleName.empty()) {
    cfg += "topic planted Planted\nplanted " + c.articleName + " The planted article\n";
    std::ofstream(issue + "/" + c.articleName, std::ios::binary) << c.article;
  }
  std::ofstream(issue + "/kova.cfg", std::ios::binary) << cfg;
  // Makes sure the row really tests loose files. With an archive present, a removed file could
  // still be found in it and the mistake would not show.
  ASSERT_FALSE(std::filesystem::exists(issue + "/kova.dat"));
  RunResult r = CheckWith({issue}, windows.Path());
  // Messages marked "warning:" count too: the rows that expect one also expect exit code 1.
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  // Zero means the mistake was missed, two or more that it was reported again, for example by a
  // later stage of the check. The whole output goes into the failure text to tell these apart.
  EXPECT_EQ(Count(r.out, c.expect), 1u) << "want once: " << c.expect << "\ngot:\n" << r.out << r.err;
  for (const std::string& a : c.absent)
    EXPECT_EQ(r.out.find(a), std::string::npos) << "not wanted: " << a << "\n" << r.out;
}

// The UTF-8 byte-order mark. As a std::string it can be joined to a literal with +, as the row
// ArticleWithAByteOrderMark does.
const std::string kMark = "\xEF\xBB\xBF";

// Some inputs sit close to a limit. TagTooLong puts "rem " and 130 letters between the brackets,
// 134 characters where 127 are allowed. The text screens use rows of 80 bytes: 4001 is 50 rows and
// one byte over, so the row rule fails, while 3920 is exactly 49 rows and fails only because a
// page takes 4000. The rows named "NamedEarlier" or "AfterALongerName" again check that the line
// is that of the right tag.
INSTANTIATE_TEST_SUITE_P(
    LooseFiles, PlantedMistake,
    ::testing::Values(
        Planted{"OpenTagInMidText",
                "",
                "planted.aua",
                "The entry\ncost <b 5 euros at the gate.<br>\nNext line.\n",
                {},
                {},
                {},
                "planted.aua:2: '<b 5 euros at the gate.' is not closed before the next '<' (line 2): "
                "everything up to "
                "the next '>' is read as this tag, so those words vanish; expected '>' to end the tag"},
        Planted{"OpenTagTheParserRefuses",
                "",
                "planted.aua",
                "Words <blink words\nand more <br> text\n",
                {},
                {},
                {},
                "planted.aua:1: '<blink words and more ' is not closed before the next '<' (line 2)",
                {"unknown tag"}},
        Planted{"TagTooLong",
                "",
                "planted.aua",
                "First\nthen <rem " + std::string(130, 'x') + "> text\n",
                {},
                {},
                {},
                "planted.aua:2: Tag not closed or tag too long (at most 127 characters between '<' and '>')"},
        Planted{
            "ColourName",
            "",
            "planted.aua",
            "Plain\n<color red>every word after this\n",
            {},
            {},
            {},
            "planted.aua:2: '<color red>': a colour is RRGGBB (six hexadecimal digits, e.g. FF8000) or three "
            "numbers 0 to 255 (e.g. 255 128 0); 'red' gives 000000"},
        Planted{"ColourOfTwoNumbers",
                "",
                "planted.aua",
                "<color 255 128>text\n",
                {},
                {},
                {},
                "planted.aua:1: '<color 255 128>': a colour is RRGGBB"},
        Planted{"Utf8Article",
                "",
                "planted.aua",
                "Coffee\nat the caf\xC3\xA9 au lait\n",
                {},
                {},
                {},
                "planted.aua:2: the text is UTF-8 ('caf\xC3\xA9' is shown as 'caf\xC3\x83\xC2\xA9'); "
                "articles are "
                "ISO 8859-1 (Latin-1): save it as ISO 8859-1, or let kovatool pack --from-utf8 convert it"},
        Planted{"Utf8Config",
                "welcome editors.aua Caf\xC3\xA9 talk\n",
                "",
                "",
                {},
                {},
                {},
                "kova.cfg:1: the text is UTF-8 ('Caf\xC3\xA9' is shown as 'Caf\xC3\x83\xC2\xA9'); kova.cfg "
                "and the "
                "articles are ISO 8859-1 (Latin-1)"},
        Planted{"ArticleWithAByteOrderMark",
                "",
                "planted.aua",
                kMark + "Words\n",
                {},
                {},
                {},
                "planted.aua:1: the file starts with a UTF-8 byte-order mark (the invisible bytes EF BB BF)"},
        Planted{"FileNameWithBlanksBehind",
                "!outro pic outro.jpg  \n",
                "",
                "",
                {},
                {},
                {},
                "kova.cfg:1: '!outro pic' ends in blanks, which belong to the value (a file of that name is "
                "not found)",
                {"cannot be read"}},
        Planted{"Utf8Scroller",
                "!outro scroller thanks.txt\n",
                "",
                "",
                {},
                {},
                {},
                "thanks.txt:2: the text is UTF-8 ('Jos\xC3\xA9' is shown as 'Jos\xC3\x83\xC2\xA9'); texts "
                "are ISO 8859-1",
                {},
                {{"thanks.txt", "Thanks to\nJos\xC3\xA9\n"}}},
        Planted{"ByteOrderMark",
                kMark,
                "",
                "",
                {},
                {},
                {},
                "kova.cfg:1: the file starts with a UTF-8 byte-order mark (the invisible bytes EF BB BF), "
                "which the "
                "reader takes as part of the first word, so it does not see '!splash file'",
                {"neither a setting nor a topic", "No splash pic"}},
        Planted{"InterfacePictureOfTheWrongSize",
                "",
                "",
                "",
                {{"_topbar.jpg", "_help2.jpg"}},
                {"_topbar.jpg"},
                {},
                "_topbar.jpg: is 640 x 80, expected 640 x 20"},
        Planted{"ClockOutOfTheFrame",
                "!clock x 9999\n",
                "",
                "",
                {},
                {},
                {},
                "kova.cfg:1: the clock (digits of 7 x 11 from _clkfont.bmp, 33 pixels wide) does not fit at "
                "9999, 446 "
                "and is not drawn; expected x from 0 to 606 and y from 0 to 467"},
        Planted{"ClockAboveTheHelpBar",
                "!clock y 300\n",
                "",
                "",
                {},
                {},
                {},
                "kova.cfg:1: the clock at y 300 stands above the help bar (rows 400 to 479): on article "
                "pages its "
                "digits are added onto themselves each frame and turn white; expected y from 400 to 467"},
        Planted{"TrailingJunk",
                "!titlepic pause 4s\n",
                "",
                "",
                {},
                {},
                {},
                "kova.cfg:1: '!titlepic pause' must be a whole number, not '4s' (the reader reads it as 4)"},
        Planted{"DecimalComma",
                "!music dur2 0,5\n",
                "",
                "",
                {},
                {},
                {},
                "kova.cfg:1: '!music dur2' must be a number, not '0,5' (the reader reads it as 0; write a "
                "decimal "
                "point, not a comma)"},
        Planted{"UnknownKeyOfAKnownSection",
                "!menu colour 102030\n",
                "",
                "",
                {},
                {},
                {},
                "kova.cfg:1: unknown setting '!menu colour' (the reader ignores it); expected one of !menu "
                "menucolor, "
                "selcolor, x, y"},
        Planted{"NinthTrack",
                "!music file9 more.mod\n",
                "",
                "",
                {},
                {},
                {},
                "kova.cfg:1: unknown setting '!music file9' (the reader ignores it); expected one of !music "
                "fileN, "
                "titleN, durN, reverbN, reverbNmix, reverbNtime (N from 1 to 8)"},
        Planted{"ReverbThatIsNeitherOnNorOff",
                "!music reverb1 yes\n",
                "",
                "",
                {},
                {},
                {},
                "kova.cfg:1: '!music reverb1' must be on or off, not 'yes' (the reader takes it as off)"},
        Planted{
            "MissingRequiredFont",
            "",
            "",
            "",
            {},
            {"verdanab.ttf"},
            {},
            "verdanab.ttf: font file not found (as data\\verdanab.ttf, verdanab.ttf or in the fonts folder)",
            {"can't load font", "Couldn't load font", "leaves the frame"}},
        Planted{"RequiredFontFromTheMachine",
                "",
                "",
                "",
                {},
                {},
                {"verdanaz.ttf"},
                "verdanaz.ttf: warning: taken from this machine's fonts folder ("},
        Planted{"ArticleFontFromTheMachine",
                "",
                "planted.aua",
                "Words\n<font plain>in a face of its own\n",
                {{"plain.ttf", "cour.ttf"}},
                {},
                {"plain.ttf"},
                "planted.aua:2: warning: the font plain.TTF is taken from this machine's fonts folder ("},
        Planted{"ArticleFontFromTheMachineAfterALongerName",
                "",
                "planted.aua",
                "<font plainer>Words\n<font plain>in a face of its own\n",
                {{"plain.ttf", "cour.ttf"}, {"plainer.ttf", "cour.ttf"}},
                {},
                {"plain.ttf"},
                "planted.aua:2: warning: the font plain.TTF is taken from this machine's fonts folder ("},
        Planted{"MissingDosFont",
                "",
                "",
                "",
                {},
                {"dos.fnt"},
                {},
                "dos.fnt: the bitmap font of text screens is not found (as data\\dos.fnt or dos.fnt): "
                "'screens.txt' "
                "and every other text-screen article stop the reader with \"Can't load text!\"",
                {"cannot be loaded"}},
        Planted{"TextScreenOfAnIllegalSize",
                "",
                "bad.txt",
                std::string(4001, '\x07'),
                {},
                {},
                {},
                "bad.txt: 4001 bytes is not a whole number of 80-byte rows"},
        Planted{"TextScreenShorterThanAPage",
                "",
                "short.txt",
                std::string(3920, '\x07'),
                {},
                {},
                {},
                "short.txt: 3920 bytes is less than one page (4000 bytes): the viewer shows nothing"},
        Planted{"NameWithASlash",
                "",
                "planted.aua",
                "A picture\n<image pics/chip.bmp>\n",
                {{"pics/chip.bmp", "chip.bmp"}},
                {},
                {},
                "planted.aua:2: warning: 'pics/chip.bmp' is written with '/': it is found here as a loose "
                "file, but "
                "the reader's names use '\\' and in kova.dat the entry is 'pics\\chip.bmp'; expected "
                "'pics\\chip.bmp'"},
        Planted{"NamesThatDifferInCase",
                "",
                "planted.aua",
                "A picture\n\n<image twin.bmp>\n",
                {{"twin.bmp", "chip.bmp"}, {"Twin.bmp", "chip.bmp"}},
                {},
                {},
                "planted.aua:3: warning: 'twin.bmp' matches 'Twin.bmp' and 'twin.bmp' in the issue, which "
                "differ only "
                "in case"},
        Planted{"NamesThatDifferInCaseNamedEarlier",
                "",
                "planted.aua",
                "The twin.bmp picture\n<image twin.bmp>\n",
                {{"twin.bmp", "chip.bmp"}, {"Twin.bmp", "chip.bmp"}},
                {},
                {},
                "planted.aua:2: warning: 'twin.bmp' matches 'Twin.bmp' and 'twin.bmp' in the issue, which "
                "differ only "
                "in case"}),
    [](const ::testing::TestParamInfo<Planted>& info) { return std::string(info.param.name); });

// The counterpart to the planted mistakes: unusual but correct input that must not raise a false
// alarm.
TEST(CheckLooseFiles, TheDemoFilesAndPicturesUnderAnyNamePassWithoutAnArchive) {
  TempFolder dir, windows;
  std::filesystem::copy(kDemoFiles, dir.Path("issue"), std::filesystem::copy_options::recursive);
  const std::string issue = dir.Path("issue");
  // A JPEG named .jpeg, a PNG named .jpg, a BMP named .png: pictures are read by content.
  std::filesystem::copy_file(kDemoFiles + "/metal.jpg", issue + "/metal.jpeg");
  std::filesystem::copy_file(kDemoFiles + "/badge.png", issue + "/badge.jpg");
  std::filesystem::copy_file(kDemoFiles + "/flare.bmp", issue + "/flare.png");
  // Append mode keeps the copied configuration and adds the topic behind it.
  std::ofstream(issue + "/kova.cfg", std::ios::binary | std::ios::app)
      << "topic clean Clean\nclean clean.aua The clean article\n";
  // Covers both colour forms, numbers with 0x or a leading zero, and brackets written as <char <>
  // and <char >>, whose inner '<' must not be taken for an unclosed tag. The byte E9 followed by a
  // blank is not valid UTF-8, so the encoding check has to stay silent.
  std::ofstream(issue + "/clean.aua", std::ios::binary)
      << "<color FF8000>Orange<color 0x20 040 255> and blue, <char <>char<char >>, caf\xE9 in Latin-1.<br>\n"
         "<image metal.jpeg> <image badge.jpg><br><imagexy flare.png 300 100>\n"
         "<font cour>Courier<font verdana> <b>bold</b> <i>italic</i> <b><i>both</i></b><br>\n";
  RunResult r = CheckWith({issue}, windows.Path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // Compares the whole output, so that one extra line of any kind fails the test. The note in
  // brackets is expected because this folder has no archive.
  EXPECT_EQ(r.out,
            issue + ": no problems found (no kova.dat yet: the reader needs one, kovatool pack writes it)\n")
      << r.err;
}

// ---------------------------------------------------------------- an archive alone

TEST(CheckArchive, AloneAndWithoutTheLooseFilesBesideIt) {
  TempFolder dir, windows;
  // Write returns the full path of the file, which is later passed to the tool and expected again
  // in its output.
  const std::string archive = dir.Write("kova.dat", ReadAll(kDemo + "/kova.dat"));
  // A loose kova.cfg beside the archive wins for the reader and a plain check, not for --archive.
  dir.Write("kova.cfg", "!clock x 9999\n" + ReadAll(kDemoFiles + "/kova.cfg"));
  // Proves first that the planted clock line is found when the folder is checked. Otherwise the
  // clean result for the archive would not show that the loose file was left out.
  RunResult loose = CheckWith({dir.Path()}, windows.Path());
  EXPECT_EQ(loose.exitCode, 1) << loose.out << loose.err;
  EXPECT_NE(loose.out.find("kova.cfg:1: the clock"), std::string::npos) << loose.out;
  // The folder is unchanged since the run above; only the option differs. The machine's folder is
  // empty, so the fonts have to come from the archive as well.
  RunResult alone = CheckWith({"--archive", archive}, windows.Path());
  EXPECT_EQ(alone.exitCode, 0) << alone.out << alone.err;
  EXPECT_EQ(alone.out, archive + ": no problems found\n");

  // A file that exists but is not an archive: an error on standard error with exit code 1, not a
  // list of findings.
  RunResult wrong = CheckWith({"--archive", dir.Path("kova.cfg")}, windows.Path());
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_NE(wrong.err.find("is no data archive"), std::string::npos) << wrong.err;
  // An archive and a folder together are a wrong command line, hence 2 instead of 1.
  EXPECT_EQ(CheckWith({"--archive", archive, dir.Path()}, windows.Path()).exitCode, 2);
}

// Packs a copy with a mistake in it and checks only the result, so the name and line in the
// message have to come from the archive's contents.
TEST(CheckArchive, FindsAMistakeInsideTheArchiveByItsEntryName) {
  TempFolder dir, windows;
  std::filesystem::copy(kDemoFiles, dir.Path("issue"), std::filesystem::copy_options::recursive);
  std::ofstream(dir.Path("issue/kova.cfg"), std::ios::binary | std::ios::app)
      << "topic extra Extra\nextra extra.aua Extra\n";
  std::ofstream(dir.Path("issue/extra.aua"), std::ios::binary) << "First line\n<color blue>second\n";
  // Filled in by hand because CheckWith puts "check" in front of its arguments, and this run needs
  // "pack".
  RunOptions pack;
  pack.program = e2e::BuildPath("tools/kovatool/kovatool");
  // The archive is written next to the issue folder, not into it, so the loose extra.aua does not
  // lie beside it.
  pack.args = {"pack", dir.Path("issue"), "-o", dir.Path("kova.dat")};
  RunResult packed = e2e::RunProgram(pack);
  // Packing has to succeed in spite of the mistake. If it failed there would be no archive, and
  // the check after it would fail for another reason.
  ASSERT_EQ(packed.exitCode, 0) << packed.out << packed.err;
  RunResult r = CheckWith({"--archive", dir.Path("kova.dat")}, windows.Path());
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("extra.aua:2: '<color blue>': a colour is RRGGBB"), std::string::npos)
      << r.out << r.err;
}

}  // namespace
}  // namespace kova
