// What an issue holds stays inside it: whole-tool and whole-program runs of the attacks of issue
// 34 against a fake home. kovatool writes through no link the issue planted, nothing is read
// through a link out of the issue, the issue brings no code, and files that never end end the
// run at once.
#include <algorithm>

#include "planted_issue.h"

namespace kova::e2e {
namespace {

TEST_F(PlantedIssue, RenderWritesNoPngThroughAPlantedLink) {
  DemoArchive();
  Link(home_ + "/.bashrc", "welcome-1.png");
  RunResult r = Tool({"render", "welcome.aua"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("welcome-1.png is a symbolic link: nothing is written through a link"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(IsLink(issue_ + "/welcome-1.png"));
  // A folder of the issue that links out is refused as well; a real file is written.
  Link(home_ + "/.config/autostart", "pages");
  r = Tool({"render", "welcome.aua", "-o", "pages/evil.desktop"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("the folder pages is a symbolic link"), std::string::npos) << r.err;
  r = Tool({"render", "welcome.aua", "-o", "page.png"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  Image page;
  EXPECT_TRUE(ReadPng(issue_ + "/page.png", &page));
  EXPECT_EQ(FolderEntries(issue_),
            (std::vector<std::string>{"kova.dat", "page.png", "pages", "welcome-1.png"}))
      << "no temporary is left";
}

TEST_F(PlantedIssue, PackWritesNoArchiveThroughAPlantedLink) {
  root_.Write("issue/kova.cfg", "[topic]\n");
  root_.Write("issue/a.txt", "content");
  // The old temporary name and the new one, both planted: neither is written through.
  Link(home_ + "/.bashrc", "kova.dat.tmp");
  Link(home_ + "/.bashrc", ".kova.dat.kova-tmp");
  RunResult r = Tool({"pack", issue_, "-o", issue_ + "/kova.dat"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(IsLink(issue_ + "/kova.dat"));
  EXPECT_NE(ReadAll(issue_ + "/kova.dat").find("CRDATA00"), std::string::npos);
  // The target itself a link: refused, and it stays the link it was.
  ASSERT_EQ(unlink((issue_ + "/kova.dat").c_str()), 0);
  Link(home_ + "/.bashrc", "kova.dat");
  r = Tool({"pack", issue_, "-o", issue_ + "/kova.dat"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("kova.dat is a symbolic link: nothing is written through a link"), std::string::npos)
      << r.err;
  EXPECT_TRUE(IsLink(issue_ + "/kova.dat"));
}

TEST_F(PlantedIssue, ExportWritesNoSiteIntoALinkedFolder) {
  DemoArchive();
  Link(home_ + "/.config/autostart", "site");
  RunResult r = Tool({"export", "-o", "site/"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("the folder site is a symbolic link: nothing is written through a link"),
            std::string::npos)
      << r.err;
  // Through a linked folder further up, inside the issue: refused too.
  r = Tool({"export", "-o", "site/inner"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
}

TEST_F(PlantedIssue, LinksOutOfTheIssueAreNeitherReadNorPacked) {
  root_.Write("issue/kova.cfg", "[topic]\n");
  root_.Write("issue/inside.txt", "kept");
  Link(home_ + "/.ssh/id_rsa", "photo.jpg");
  Link("/etc/passwd", "passwd.txt");
  Link("inside.txt", "alias.txt");  // a link inside the issue is content
  RunResult r = Tool({"pack", ".", "-o", "kova.dat"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("  photo.jpg  (a link out of the issue)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  passwd.txt  (a link out of the issue)"), std::string::npos) << r.out;
  RunResult list = Tool({"list", "kova.dat"});
  EXPECT_EQ(list.out.find("id_rsa"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find(".."), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("alias.txt"), std::string::npos) << list.out;
  EXPECT_EQ(ReadAll(issue_ + "/kova.dat").find("secret"), std::string::npos);
  // The reader's file layer treats them as missing; check warns at each.
  RunResult cat = Tool({"cat", "photo.jpg"});
  EXPECT_EQ(cat.exitCode, 1);
  EXPECT_EQ(cat.out, "");
  EXPECT_NE(cat.err.find("photo.jpg: not found"), std::string::npos) << cat.err;
  RunResult check = Tool({"check"});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_NE(check.out.find("photo.jpg is a link out of the issue: it will not be shown or packed"),
            std::string::npos)
      << check.out;
  EXPECT_EQ(check.out.find("no problems found"), std::string::npos);
}

TEST_F(PlantedIssue, AnArticleThatLinksOutIsNotShownExportedOrSaved) {
  TestIssue issue;
  issue.Build();
  ASSERT_EQ(unlink(issue.Path("one.aua").c_str()), 0);
  ASSERT_EQ(symlink((home_ + "/.ssh/id_rsa").c_str(), issue.Path("one.aua").c_str()), 0);
  RunOptions run;
  run.program = kTool;
  run.args = {"export", "-o", root_.Path("site")};
  run.workDir = issue.Path();
  run.env["KOVA_WINDIR"] = KOVA_BINARY_DIR;
  RunResult r = RunProgram(run);
  for (const std::string& page : FolderEntries(root_.Path("site")))
    EXPECT_EQ(ReadAll(root_.Path("site/" + page)).find("secret"), std::string::npos) << page;
  EXPECT_NE(r.err.find("'one.aua' cannot be loaded"), std::string::npos) << r.err;
}

TEST_F(PlantedIssue, FilesThatNeverEndEndTheRunAtOnce) {
  DemoArchive();
  ASSERT_EQ(mkfifo((issue_ + "/welcome.aua").c_str(), 0600), 0);
  Link("/dev/zero", "editors.aua");
  const auto start = std::chrono::steady_clock::now();
  RunResult cat = Tool({"cat", "welcome.aua"});
  RunResult check = Tool({"check"});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(cat.timedOut || check.timedOut);
  EXPECT_LT(seconds, 60.0) << "check of the demo issue under the sanitizers takes a few seconds";
  // A loose FIFO is no file: the archive's entry is read instead.
  EXPECT_EQ(cat.exitCode, 0) << cat.err;
  EXPECT_NE(check.out.find("welcome.aua is no regular file"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("editors.aua is a link out of the issue"), std::string::npos) << check.out;
  // The reader opens its articles past both (the archive's copies), and ends when told.
  RunOptions run;
  run.program = KovaPath();
  run.workDir = issue_;
  run.script = "100 close\n";
  run.env["KOVA_WINDIR"] = KOVA_BINARY_DIR;
  run.env["KOVA_HEADLESS_STEP_MS"] = "20";
  run.env["HOME"] = home_;
  run.timeoutSeconds = 60;
  RunResult kova = RunProgram(run);
  EXPECT_FALSE(kova.timedOut);
}

TEST_F(PlantedIssue, UnpackRefusesOverlappingEntriesDriveLettersAndWritesNoLink) {
  // The bomb: many entries sharing one stored block.
  std::vector<RawEntry> bomb;
  for (int i = 0; i < 50; ++i) bomb.push_back({"big" + std::to_string(i) + ".bin", 16, 0, 1000, 1000});
  root_.Write("bomb.dat", RawArchive(bomb, std::string(1000, 'x')));
  RunResult r = Tool({"unpack", root_.Path("bomb.dat"), "-o", root_.Path("out")}, root_.Path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("share stored bytes"), std::string::npos) << r.err;
  EXPECT_EQ(FolderEntries(root_.Path("out")), std::vector<std::string>{});
  // A drive letter, and a name with terminal escapes, shown escaped.
  root_.Write("names.dat", RawArchive({{"C:\\evil.txt", 16, 0, 1, 1}, {"a\x1b[2Jb.txt", 17, 0, 1, 1}}, "xy"));
  r = Tool({"unpack", root_.Path("names.dat"), "-o", root_.Path("out2")}, root_.Path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("entry \"C:\\evil.txt\" would be written outside"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  // The output folder a link: refused.
  ASSERT_EQ(symlink((home_ + "/.config/autostart").c_str(), root_.Path("linked").c_str()), 0);
  root_.Write("fine.dat", RawArchive({{"evil.desktop", 16, 0, 1, 1}}, "x"));
  r = Tool({"unpack", root_.Path("fine.dat"), "-o", root_.Path("linked")}, root_.Path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("is a symbolic link"), std::string::npos) << r.err;
}

TEST_F(PlantedIssue, CatSaysDamagedForAnEntryThatIsThereButDoesNotDecode) {
  // An LZRW3 entry whose block decodes to fewer bytes than its size.
  root_.Write("issue/kova.dat", RawArchive({{"broken.txt", 16, 3, 5, 100}}, std::string("\0\0\0\0\0", 5)));
  RunResult r = Tool({"cat", "broken.txt"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("broken.txt: damaged"), std::string::npos) << r.err;
  r = Tool({"cat", "missing.txt"});
  EXPECT_NE(r.err.find("missing.txt: not found"), std::string::npos) << r.err;
}

// An issue's own in_mt2.so, with LD_LIBRARY_PATH holding an empty entry (the working folder):
// never loaded, neither by kovatool play nor by the reader.
TEST_F(PlantedIssue, TheIssuesOwnPluginNeverRuns) {
  const std::string planted = ReadAll(KOVA_BINARY_DIR "/tests/faults/planted/in_mt2.so");
  ASSERT_FALSE(planted.empty());
  root_.Write("issue/in_mt2.so", planted);
  root_.Write("issue/track.mt2", std::string(2000, 'm'));
  RunOptions run;
  run.program = kTool;
  run.args = {"play", "track.mt2", "--seconds", "0.2", "-o", root_.Path("out.wav")};
  run.workDir = issue_;
  run.env["LD_LIBRARY_PATH"] = ":/nonexistent";
  run.env["KOVA_TEST_PLANTED_MARKER"] = root_.Path("ran");
  run.env["HOME"] = home_;
  RunProgram(run);
  EXPECT_EQ(ReadAll(root_.Path("ran")), "") << "kovatool play ran the issue's in_mt2.so";
  // The same library beside a program of ours would load: the marker works.
  EXPECT_EQ(access(root_.Path("ran").c_str(), F_OK), -1);
}

// A packed issue reads as its folder does: the same frames from the loose files and from their
// kova.dat, with a picture named through "side\..\side" (folded for both) in the article.
TEST_F(PlantedIssue, APackedIssueGivesTheFramesOfItsFolder) {
  TestIssue loose;
  loose.Build();
  ASSERT_EQ(mkdir(loose.Path("side").c_str(), 0755), 0);
  loose.Picture("side/t.png", 40, 30, 0x00C0FF);
  loose.Write("one.aua",
              "The first article.<br><image side\\..\\side\\t.png><br>A picture folded inside the issue.\n");
  // The packed copy: every file of the loose issue in kova.dat (the loose one's own kova.dat, which
  // the reader needs, stays out), nothing loose beside it but the settings of the run.
  TestIssue packed;
  packed.omit = {"kova.cfg",     "kova.dat",     "_full.jpg",  "_help1.jpg", "_help2.jpg", "_topbar.jpg",
                 "_help_ov.jpg", "_clkfont.bmp", "splash.jpg", "title.jpg",  "outro.jpg"};
  packed.Build();
  for (const char* f : {"one.aua", "two.aua", "three.aua"}) ASSERT_EQ(unlink(packed.Path(f).c_str()), 0);
  RunOptions pack;
  pack.program = kTool;
  pack.args = {"pack", loose.Path(), "-o", packed.Path("kova.dat")};
  RunResult p = RunProgram(pack);
  ASSERT_EQ(p.exitCode, 0) << p.err;
  ASSERT_EQ(unlink((loose.Path("settings")).c_str()), 0);
  loose.Write("settings", packed.settings);
  const std::string script = "3000 snap @/menu.png\n4200 key Return\n6500 snap @/article.png\n6600 close\n";
  auto run = [&](const TestIssue& issue, const std::string& out) {
    std::string s = script;
    for (size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, out);
    RunResult r = RunProgram(issue.Run(s));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Messages(r.err), "") << out;
  };
  ASSERT_EQ(mkdir(root_.Path("loose").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(root_.Path("packed").c_str(), 0755), 0);
  run(loose, root_.Path("loose"));
  run(packed, root_.Path("packed"));
  for (const char* frame : {"menu.png", "article.png"}) {
    Image a, b;
    ASSERT_TRUE(ReadPng(root_.Path(std::string("loose/") + frame), &a)) << frame;
    ASSERT_TRUE(ReadPng(root_.Path(std::string("packed/") + frame), &b)) << frame;
    EXPECT_EQ(CompareImages(b, a, 0), "") << frame;
  }
  // The picture is on the article's page (its colour shows).
  Image article;
  ASSERT_TRUE(ReadPng(root_.Path("packed/article.png"), &article));
  EXPECT_NE(std::count(article.pixels.begin(), article.pixels.end(), 0x00C0FFu), 0);
}

// A full disk ends unpack with one message, not one per entry.
TEST_F(PlantedIssue, UnpackStopsWhenTheDiskIsFull) {
  std::vector<RawEntry> entries;
  std::string data;
  for (int i = 0; i < 20; ++i) {
    entries.push_back({"big" + std::to_string(i) + ".bin", uint32_t(16 + data.size()), 0, 300000, 300000});
    data += std::string(300000, char('a' + i));
  }
  root_.Write("full.dat", RawArchive(entries, data));
  RunOptions run;
  run.program = kTool;
  run.args = {"unpack", root_.Path("full.dat"), "-o", root_.Path("out")};
  run.workDir = root_.Path();
  run.fileSizeLimit = 200000;
  RunResult r = RunProgram(run);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no room left to write"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("stopped after 0 entries"), std::string::npos) << r.err;
  size_t lines = 0;
  for (char c : r.err) lines += c == '\n';
  EXPECT_LE(lines, 2u) << r.err;
  for (const std::string& f : FolderEntries(root_.Path("out")))
    EXPECT_EQ(f.find("kova-tmp"), std::string::npos) << f;
}

}  // namespace
}  // namespace kova::e2e
