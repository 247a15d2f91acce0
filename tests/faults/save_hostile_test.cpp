// Hostile issues against saving, names and links, run as the whole program (and kovatool
// export): a planted link at the temporary or the target name, picture and article names
// that leave the issue, links to files and scripts, a full disk, a read-only save folder.
// Each run checks what the user sees (the notice, the message, what the opener got) and,
// through inotify, that nothing in a folder beside the issue was opened, read or written.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/issue_builder.h"

namespace kova::e2e {
namespace {

// A folder beside the issue holding the user's own files, and every access to it.
class Outside {
 public:
  Outside() {
    chmod(dir_.Path().c_str(), 0755);
    dir_.Write("bashrc", "the user's shell set-up\n");
    dir_.Write("secret.png", "-----BEGIN PRIVATE KEY-----\n");
    dir_.Write("notes.txt", std::string(4000, 'N'));
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(fd_, dir_.Path().c_str(), IN_ALL_EVENTS);
  }
  ~Outside() { close(fd_); }
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  // The folder as the issue reaches it with "..": "..\kova-e2e-XXXXXX\NAME".
  std::string Climb(const std::string& name) const {
    return "..\\" + dir_.Path().substr(dir_.Path().rfind('/') + 1) + "\\" + name;
  }
  // "name event" for every access since the last call ("" names the folder itself).
  std::vector<std::string> Accesses() {
    std::vector<std::string> seen;
    alignas(inotify_event) char buffer[8192];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        seen.push_back(std::string(e->len ? e->name : "") + " " + std::to_string(e->mask));
        p += sizeof(inotify_event) + e->len;
      }
    }
    return seen;
  }
  // The files as they were made: nothing changed them.
  bool Unchanged() const {
    return ReadAll(Path("bashrc")) == "the user's shell set-up\n" &&
           ReadAll(Path("secret.png")) == "-----BEGIN PRIVATE KEY-----\n" && Entries().size() == 3;
  }
  std::vector<std::string> Entries() const { return e2e::Entries(dir_.Path()); }

 private:
  TempFolder dir_;
  int fd_ = -1;
};

// Every file below `dir` whose name holds ".kova-tmp" (links planted by a test are no files).
std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : Entries(dir)) {
    struct stat st;
    if (lstat((dir + "/" + name).c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) && name.find(".kova-tmp") != std::string::npos) found.push_back(dir + "/" + name);
    if (S_ISDIR(st.st_mode)) {
      std::vector<std::string> below = Temporaries(dir + "/" + name);
      found.insert(found.end(), below.begin(), below.end());
    }
  }
  return found;
}

// Bigger than the disk has room for in the runs with `kFullDisk`, smaller than the frames.
constexpr long kFullDisk = 256 * 1024;
const std::string& BigPicture() {
  static const std::string big = [] {
    std::string b(512 * 1024, '\0');
    std::mt19937 random(7);
    for (char& c : b) c = static_cast<char>(random());
    return b;
  }();
  return big;
}

// The issue of these tests: the first article ("First ~ Someone") has a big picture on its
// unshown page 2, and the text-screen article "Victim" (100 pages) follows it in its topic.
void BuildIssue(TestIssue* issue) {
  const std::string first = "news one.aua First ~ Someone\n";
  issue->config.insert(issue->config.find(first) + first.size(), "news screens.txt Victim\n");
  issue->Build();
  issue->Write("dos.fnt", ReadAll(KOVA_BINARY_DIR "/fonts/dos.fnt"));
  issue->Write("screens.txt", std::string(100 * 4000, 'S'));
  issue->Write("big.png", BigPicture());
  issue->Write("one.aua", "The first article.<newpage><image big.png>\n");
}

// The page with the notice 300 ms after S, on the first article or (with `textScreens`) the
// one below it, as the user sees it.
Image SaveFrame(const TestIssue& issue, bool textScreens, const RunOptions* options = nullptr) {
  TempFolder frames;
  chmod(frames.Path().c_str(), 0777);
  RunOptions run = options ? *options : issue.Run("");
  run.script = std::string("4200 key Return\n") + (textScreens ? "4600 key Down\n" : "") +
               "5000 key S\n5300 snap " + frames.Path("after.png") + "\n5500 close\n";
  RunResult r = RunProgram(run);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Messages(r.err), "");
  Image frame;
  EXPECT_TRUE(ReadPng(frames.Path("after.png"), &frame));
  return frame;
}

// The notices of both articles, saved ("Saved as" over the name) and failed ("Error saving
// article", on a full disk), from issues with no trap.
struct Notices {
  Image savedHtm, savedBin, errorHtm, errorBin;
  Notices() {
    TestIssue clean, full;
    BuildIssue(&clean);
    BuildIssue(&full);
    savedHtm = SaveFrame(clean, false);
    savedBin = SaveFrame(clean, true);
    RunOptions noRoom = full.Run("");
    noRoom.fileSizeLimit = kFullDisk;
    errorHtm = SaveFrame(full, false, &noRoom);
    errorBin = SaveFrame(full, true, &noRoom);
    EXPECT_NE(ReadAll(clean.Path("save/First_.htm")), "");
    EXPECT_EQ(ReadAll(clean.Path("Victim.bin")), std::string(100 * 4000, 'S'));
    EXPECT_EQ(Entries(full.Path("save")), std::vector<std::string>{});
    EXPECT_EQ(ReadAll(full.Path("Victim.bin")), "");
    EXPECT_NE(CompareImages(savedHtm, errorHtm, 0), "");
    EXPECT_NE(CompareImages(savedBin, errorBin, 0), "");
  }
};

TEST(HostileSave, PlantedLinksAreNeverFollowed) {
  const Notices notice;
  Outside outside;
  struct Case {
    const char* what;
    const char* link;    // where the planted link stands in the issue
    const char* target;  // what it points to, in the outside folder
    bool textScreens;    // the article saved: the text screens, else the AUA one
    const Image* shown;
  } cases[] = {
      {"a link at the temporary name", "Victim.bin.kova-tmp", "bashrc", true, &notice.savedBin},
      {"a link as the target", "Victim.bin", "bashrc", true, &notice.errorBin},
      {"a link as the save folder", "save", "", false, &notice.errorHtm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestIssue issue;
    BuildIssue(&issue);
    ASSERT_EQ(symlink(outside.Path(c.target).c_str(), issue.Path(c.link).c_str()), 0);
    outside.Accesses();
    EXPECT_EQ(CompareImages(SaveFrame(issue, c.textScreens), *c.shown, 0), "");
    EXPECT_EQ(outside.Accesses(), std::vector<std::string>{}) << "the outside folder was touched";
    EXPECT_TRUE(outside.Unchanged());
    EXPECT_EQ(Temporaries(issue.Path()), std::vector<std::string>{});
    if (c.shown == &notice.savedBin) {
      EXPECT_EQ(ReadAll(issue.Path("Victim.bin")), std::string(100 * 4000, 'S'));
    }
  }
}

TEST(HostileSave, NamesThatLeaveTheIssueAreMissingFiles) {
  Outside outside;
  TestIssue issue;
  issue.Build();
  issue.Picture("pic.png", 8, 8, 0x336699);
  // Page 2 names the user's files; page 1 is shown and saved.
  issue.Write("one.aua", "Page one <image pic.png><newpage>Page two <image " + outside.Path("secret.png") +
                             "> <image " + outside.Climb("secret.png") +
                             "> <imagexy ..\\..\\etc\\passwd 0 0>\n");
  outside.Accesses();
  SaveFrame(issue, false);
  EXPECT_EQ(Entries(issue.Path("save")), (std::vector<std::string>{"First_.htm", "pic.png"}));
  const std::string html = ReadAll(issue.Path("save/First_.htm"));
  EXPECT_EQ(html.find("PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(html.find(".."), std::string::npos) << html;

  // Shown, page 2 stops with the usual message naming the file; the text-screen article
  // named with ".." is a text that cannot be loaded.
  struct Case {
    const char* script;
    std::string message;
  } cases[] = {
      // Positioned pictures are sized before the page fill reaches the inline ones.
      {"4200 key Return\n5000 key PageDown\n6000 close\n",
       "KOVA error: *** AUA Exception: 'Image: file '..\\..\\etc\\passwd' not found!'\n\n"},
      {"4200 key Return\n6000 close\n", "KOVA error: EXCEPTION: 'Can't load text!'\n\n"},
  };
  TestIssue notes;
  notes.config.insert(notes.config.find("news one.aua"), "news " + outside.Climb("notes.txt") + " Notes\n");
  notes.Build();
  notes.Write("dos.fnt", ReadAll(KOVA_BINARY_DIR "/fonts/dos.fnt"));
  for (const Case& c : cases) {
    RunResult shown = RunProgram((&c == cases ? issue : notes).Run(c.script));
    EXPECT_FALSE(shown.timedOut);
    EXPECT_EQ(Messages(shown.err), c.message);
  }

  // kovatool export copies nothing from outside either.
  const std::string site = issue.Path("site");
  RunOptions tool;
  tool.program = KOVA_BINARY_DIR "/tools/kovatool/kovatool";
  tool.args = {"export", issue.Path(), "-o", site};
  tool.env["KOVA_WINDIR"] = KOVA_BINARY_DIR;
  RunResult exported = RunProgram(tool);
  EXPECT_NE(ReadAll(site + "/one.htm"), "") << exported.err;
  EXPECT_EQ(ReadAll(site + "/pic.png"), ReadAll(issue.Path("pic.png")));
  for (const std::string& name : Entries(site))
    EXPECT_EQ(ReadAll(site + "/" + name).find("PRIVATE KEY"), std::string::npos) << name;
  EXPECT_EQ(Entries(site).size(), 5u) << "index, three pages and one picture";
  EXPECT_EQ(outside.Accesses(), std::vector<std::string>{}) << "the outside folder was touched";
  EXPECT_TRUE(outside.Unchanged());
}

TEST(HostileSave, OnlyWebAndMailLinksAreOpened) {
  Outside outside;
  TestIssue issue;
  issue.Build();
  // One link a line: the text area starts at (20, 25), lines 15 pixels apart.
  issue.Write("one.aua", "<link file://" + outside.Path("notes.txt") +
                             ">file</link><br>"
                             "<link javascript:alert(1)>script</link><br>"
                             "<link " +
                             outside.Climb("notes.txt") +
                             ">name</link><br>"
                             "<link http://example.org/page>web</link><br>"
                             "<link mailto:editor@example.org>mail</link>\n");
  const std::string log = issue.Path("opened.log");
  RunOptions run = issue.Run("");
  run.env["KOVA_OPENED"] = log;
  std::string clicks = "4200 key Return\n";
  for (int line = 0; line < 5; ++line)
    clicks += std::to_string(5000 + 400 * line) + " click 26 " + std::to_string(32 + 15 * line) + "\n";
  run.script = clicks + "7200 key S\n7500 close\n";
  outside.Accesses();
  RunResult r = RunProgram(run);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadAll(log), "http://example.org/page\nmailto:editor@example.org\n");
  // The saved page shows the other three as plain text.
  const std::string html = ReadAll(issue.Path("save/First_.htm"));
  EXPECT_NE(html.find("<a href=\"http://example.org/page\""), std::string::npos) << html;
  EXPECT_EQ(html.find("file:"), std::string::npos) << html;
  EXPECT_EQ(html.find("javascript:"), std::string::npos) << html;
  EXPECT_EQ(html.find("notes.txt"), std::string::npos) << html;
  EXPECT_NE(html.find("script"), std::string::npos);
  EXPECT_EQ(outside.Accesses(), std::vector<std::string>{});
}

TEST(HostileSave, AFullDiskFailsTheSaveAndLeavesNothingBehind) {
  const Notices notice;  // also a full disk on an issue never saved before: nothing in save/
  Outside outside;
  TestIssue issue;
  BuildIssue(&issue);
  EXPECT_EQ(CompareImages(SaveFrame(issue, false), notice.savedHtm, 0), "");
  EXPECT_EQ(ReadAll(issue.Path("save/big.png")), BigPicture());
  // A later save that does not fit (the picture changed) keeps the saved page whole.
  const std::string page = ReadAll(issue.Path("save/First_.htm"));
  issue.Write("big.png", BigPicture() + "more");
  RunOptions full = issue.Run("");
  full.fileSizeLimit = kFullDisk;
  outside.Accesses();
  EXPECT_EQ(CompareImages(SaveFrame(issue, false, &full), notice.errorHtm, 0), "");
  EXPECT_EQ(CompareImages(SaveFrame(issue, true, &full), notice.errorBin, 0), "");
  EXPECT_EQ(ReadAll(issue.Path("save/First_.htm")), page);
  EXPECT_EQ(ReadAll(issue.Path("save/big.png")), BigPicture());
  EXPECT_EQ(Entries(issue.Path("save")), (std::vector<std::string>{"First_.htm", "big.png"}));
  EXPECT_EQ(ReadAll(issue.Path("Victim.bin")), "");
  EXPECT_EQ(Temporaries(issue.Path()), std::vector<std::string>{});
  EXPECT_EQ(outside.Accesses(), std::vector<std::string>{});
}

TEST(HostileSave, AReadOnlySaveFolderFailsAndLeavesNoTemporaryFiles) {
  const Notices notice;
  Outside outside;
  TestIssue issue;
  BuildIssue(&issue);
  EXPECT_EQ(CompareImages(SaveFrame(issue, false), notice.savedHtm, 0), "");
  const std::string page = ReadAll(issue.Path("save/First_.htm"));
  ASSERT_NE(page, "");
  // The program runs as an ordinary user (root would write through the permissions).
  chmod(issue.Path().c_str(), 0555);
  chmod(issue.Path("save").c_str(), 0555);
  RunOptions run = issue.Run("");
  run.user = 65534;
  outside.Accesses();
  const Image failedHtm = SaveFrame(issue, false, &run), failedBin = SaveFrame(issue, true, &run);
  chmod(issue.Path().c_str(), 0755);
  chmod(issue.Path("save").c_str(), 0755);
  EXPECT_EQ(CompareImages(failedHtm, notice.errorHtm, 0), "");
  EXPECT_EQ(CompareImages(failedBin, notice.errorBin, 0), "");
  EXPECT_EQ(ReadAll(issue.Path("save/First_.htm")), page);
  EXPECT_EQ(Entries(issue.Path("save")), (std::vector<std::string>{"First_.htm", "big.png"}));
  EXPECT_EQ(ReadAll(issue.Path("Victim.bin")), "");
  EXPECT_EQ(Temporaries(issue.Path()), std::vector<std::string>{});
  EXPECT_EQ(outside.Accesses(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kova::e2e
