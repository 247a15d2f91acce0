// Saving articles: the HTML written from the markup, picture copies, byte copies, safe names.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <cstdlib>
#include <string>

#include "aua/article.h"
#include "aua/export.h"
#include "render_support.h"
#include "ui/notice.h"

namespace kova {
namespace {

// The element that opens the text of every page, and that the exporter writes again after each tag
// while font, size and colour are unchanged.
const char kFont[] = "<font face=\"Verdana\" size=2 color=#FFFFFF>";
const char kHead[] =
    "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n";

// Works in a temporary folder with a save folder inside. Most tests go through Body, which
// compares the HTML of one piece of markup; those on names, links and outcomes call ExportHTML or
// SaveArticle and then look at the files on disk.
class ExportTest : public RenderTest {
 protected:
  // True when a save told line1 over line2.
  static bool Told(const SaveOutcome& saved, const char* line1, const char* line2) {
    return saved.line1 == line1 && saved.line2 == line2;
  }
  // The body of the page written for the markup (between the first font element and the end).
  std::string Body(const std::string& markup) {
    // Parses and exports the markup, then cuts away the head with its first font element and the
    // closing tags, so expected strings begin and end where the article's text does. If either end
    // is missing, the whole page is returned behind "(bad page)" and shows up in the failed
    // comparison.
    AuaDocument doc;
    EXPECT_EQ(ParseText(markup, &doc), 1) << LastReport();
    EXPECT_EQ(ExportHTML("page.htm", "T", "R", doc), 1);
    std::string html = ReadFile("save/page.htm");
    const std::string head = std::string("<body bgcolor=#192B4F>\n") + kFont;
    size_t start = html.find(head);
    size_t end = html.rfind("</font></body>\n</html>\n");
    if (start == std::string::npos || end == std::string::npos) return "(bad page) " + html;
    start += head.size();
    return html.substr(start, end - start);
  }
  void SetUp() override {
    RenderTest::SetUp();
    // ExportHTML is called directly in most tests and needs the folder to be there; SaveArticle
    // makes it itself.
    ASSERT_EQ(mkdir("save", 0755), 0);
  }
};

std::string Nbsp(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "&nbsp;";
  return s;
}

// The font element expected after a tag that changes face, size or colour. F("Verdana", 2,
// "FFFFFF") equals kFont.
std::string F(const char* face, int size, const char* color) {
  return std::string("<font face=\"") + face + "\" size=" + std::to_string(size) + " color=#" + color + ">";
}

TEST_F(ExportTest, PageHeadAndTail) {
  AuaDocument doc;
  ASSERT_EQ(ParseText("x", &doc), 1);
  // The issue name is passed in, yet the page expected below does not contain it.
  ASSERT_EQ(ExportHTML("The_Best.htm", "The Best", "Issue 3", doc), 1);
  EXPECT_EQ(ReadFile("save/The_Best.htm"), std::string(kHead) +
                                               "<title>The Best</title>\n</head>\n<body bgcolor=#192B4F>\n" +
                                               kFont + "x</font></body>\n</html>\n");
  // The article's ISO 8859-1 bytes arrive as UTF-8, in the title too.
  AuaDocument cafe;
  // Each byte from 0x80 up becomes two: E9 turns into C3 A9, C0 into C3 80 and FF into C3 BF. The
  // font name goes through the same conversion.
  ASSERT_EQ(ParseText("<font caf\xe9>Caf\xe9 \xc0 la cr\xe8me \xff", &cafe), 1);
  ASSERT_EQ(ExportHTML("c.htm", "Caf\xe9", "", cafe), 1);
  EXPECT_EQ(ReadFile("save/c.htm"),
            std::string(kHead) + "<title>Caf\xc3\xa9</title>\n</head>\n<body bgcolor=#192B4F>\n" + kFont +
                "</font>" + F("caf\xc3\xa9", 2, "FFFFFF") +
                "Caf\xc3\xa9 \xc3\x80 la cr\xc3\xa8me \xc3\xbf</font></body>\n</html>\n");
}

// The exporter closes the font element at nearly every tag, writes what the tag stands for and
// opens the font again, even for tags without HTML of their own such as center or newpage. That is
// why "</font>" followed by f appears with nothing between. A line break is written without this,
// and one that follows another with only blanks between is dropped.
TEST_F(ExportTest, TagsBecomeFontElementsAndMarkup) {
  const std::string f = kFont;
  // Sizes 12, 15 and 4 give 2, 3 and 0, as whole division by five would. A colour of one number is
  // hexadecimal and keeps its last six digits, so 123456789 becomes 456789; three numbers are
  // decimal and held to 0..255, so -1 300 7 becomes 00FF07. A tab of 100 gives 20 blanks, five
  // pixels each, while ctab counts blanks directly; tab 4 and ctab -2 give none.
  struct Case {
    std::string markup, body;
  } cases[] = {
      {"Hello <b>big</b> world", "Hello </font><b>" + f + "big</font></b>" + f + " world"},
      {"<size 12>a<size 15>b<size 4>c", "</font>" + F("Verdana", 2, "FFFFFF") + "a</font>" +
                                            F("Verdana", 3, "FFFFFF") + "b</font>" +
                                            F("Verdana", 0, "FFFFFF") + "c"},
      {"<color FF>a<color 0 128 255>b<color 123456789>c", "</font>" + F("Verdana", 2, "0000FF") + "a</font>" +
                                                              F("Verdana", 2, "0080FF") + "b</font>" +
                                                              F("Verdana", 2, "456789") + "c"},
      {"<color -1 300 7>a", "</font>" + F("Verdana", 2, "00FF07") + "a"},
      {"<font cour>a", "</font>" + F("cour", 2, "FFFFFF") + "a"},
      {"<br><br>", "<br>"},
      {"<br> \r\n<br>", "<br>  "},
      {"<br>x<br>", "<br>x<br>"},
      {"<tab 100>", "</font>" + Nbsp(20) + f},
      {"<ctab 4><tab 4><ctab -2>", "</font>&nbsp;&nbsp;&nbsp;&nbsp;" + f + "</font>" + f + "</font>" + f},
      {"<i>a</i><ul>b</ul>", "</font><i>" + f + "a</font></i>" + f + "</font><u>" + f + "b</font></u>" + f},
      {"<link http://x.org/?a=1&b=2>go</link>",
       "</font><a href=\"http://x.org/?a=1&amp;b=2\" target=\"_blank\">" + f + "go</font></a>" + f},
      // Every line end and tab parts two words as it does on the page: one blank.
      {"a\r\nb\tc", "a b c"},
      {"taken\nfrom\rhere\r\n\r\nend", "taken from here  end"},
      // Only web and mail addresses become links; any other target stays plain text.
      {"<link file:///etc/passwd>f</link> <link JavaScript:alert(1)>j</link> <link notes.txt>n</link>",
       "</font>" + f + "f</font>" + f + " </font>" + f + "j</font>" + f + " </font>" + f + "n</font>" + f},
      {"<link ftp://x.org/>a</link><link mailto:a@b.c>b</link>",
       "</font><a href=\"ftp://x.org/\" target=\"_blank\">" + f + "a</font></a>" + f +
           "</font><a href=\"mailto:a@b.c\" target=\"_blank\">" + f + "b</font></a>" + f},
      {"<link file:x><link http://y/>in</link>out</link>",
       "</font>" + f + "</font><a href=\"http://y/\" target=\"_blank\">" + f + "in</font></a>" + f +
           "out</font>" + f},
      {"<char <><char >>x<char &>", "</font>" + f + "&lt;</font>" + f + "</font>" + f + "&gt;</font>" + f +
                                        "x</font>" + f + "&amp;</font>" + f},
      {"<center>a<newpage>b<rem hi><background b.png 1 2>",
       "</font>" + f + "a</font>" + f + "b</font>" + f + "</font>" + f},
      {"Tom & Jerry > \"Spike\"", "Tom &amp; Jerry &gt; \"Spike\""},
  };
  // The nested link row shows that the exporter keeps track of each open link: the inner one is
  // closed with </a>, the outer one was refused and so its end writes no </a>.
  for (const Case& c : cases) EXPECT_EQ(Body(c.markup), c.body) << "markup: " << c.markup;
}

TEST_F(ExportTest, TabsBecomeAtMostOneTextAreaOfHardBlanks) {
  const std::string f = kFont;
  struct Case {
    const char* markup;
    int blanks;
  } cases[] = {
      {"<tab 599>", 119},  {"<tab 600>", 120},  {"<tab 605>", 120},  {"<tab 2147483647>", 120},
      {"<ctab 119>", 119}, {"<ctab 120>", 120}, {"<ctab 121>", 120}, {"<ctab 2147483647>", 120},
  };
  // tab is divided by five before the limit applies: 599 gives 119, 600 gives 120, and 605 would
  // give 121 but stops at 120. ctab is limited as it stands.
  for (const Case& c : cases) EXPECT_EQ(Body(c.markup), "</font>" + Nbsp(c.blanks) + f) << c.markup;
  // The whole page stays small: 26 bytes of markup once gave a page of gigabytes.
  AuaDocument doc;
  ASSERT_EQ(ParseText("<tab 2147483647><ctab 2147483647>x", &doc), 1);
  ASSERT_EQ(ExportHTML("big.htm", "T", "R", doc), 1);
  // Two tabs of 120 blanks at six bytes each make 1440 bytes, which leaves room for the head and
  // tail below 2000.
  EXPECT_LT(ReadFile("save/big.htm").size(), 2000u);
}

TEST_F(ExportTest, PicturesAreCopiedIntoSaveUnderTheirBaseName) {
  WriteFile("pic.jpg", "JPEGDATA");
  ASSERT_EQ(mkdir("sub", 0755), 0);
  WriteFile("sub/deep.png", "PNGDATA");
  // The x position decides the side: 320 aligns right and 299 left, while a plain image has no
  // align. The backslash parts folder and name, and only the name goes into the page and the save
  // folder.
  EXPECT_EQ(Body("<imagexy pic.jpg 320 10><imagexy pic.jpg 299 0><image sub\\deep.png>"),
            "</font><img src=\"pic.jpg\" align=right>" + std::string(kFont) +
                "</font><img src=\"pic.jpg\" align=left>" + kFont + "</font><img src=\"deep.png\">" + kFont);
  EXPECT_EQ(ReadFile("save/pic.jpg"), "JPEGDATA");
  EXPECT_EQ(ReadFile("save/deep.png"), "PNGDATA");
  // A missing picture leaves the element pointing to nothing.
  EXPECT_EQ(Body("<image none.png>"), "</font><img src=\"none.png\">" + std::string(kFont));
  struct stat st;
  // The missing source must not leave an empty file under its name either.
  EXPECT_NE(stat("save/none.png", &st), 0);
}

TEST_F(ExportTest, OnlyPicturesInsideTheIssueAreCopied) {
  // The article lives one level below the test folder, so that ".." leads to a real file that
  // could be copied by mistake.
  ASSERT_EQ(mkdir("a", 0755), 0);
  ASSERT_EQ(chdir("a"), 0);
  ASSERT_EQ(mkdir("save", 0755), 0);
  ASSERT_EQ(mkdir("sub", 0755), 0);
  WriteFile("../secret.png", "SECRET");
  WriteFile("in.png", "INSIDE");
  // The link has a harmless name inside the issue but leads outside, so a check of the name alone
  // would let it through.
  ASSERT_EQ(symlink((folder_ + "/secret.png").c_str(), "link.png"), 0);
  const std::string absolute = folder_ + "/secret.png";
  AuaDocument doc;
  // The markup tries a parent folder, bare dots, a path through save, an absolute path, a drive
  // letter and the link. Only the last picture, which goes into sub and back again, stays inside.
  ASSERT_EQ(ParseText("<image ..\\secret.png><imagetrans ..><image save\\..\\..><image ..\\..\\x.png>"
                      "<image " +
                          absolute + "><image C:\\secret.png><image link.png><image sub\\..\\in.png>",
                      &doc),
            1);
  // Pictures that are refused do not fail the save; the page is still written.
  ASSERT_EQ(ExportHTML("t.htm", "t", "", doc), 1);
  // "sub\..\in.png" stays inside and is copied; every way out and the link leading out are not.
  std::string html = ReadFile("save/t.htm");
  EXPECT_EQ(html.find(".."), std::string::npos) << html;
  EXPECT_EQ(html.find("SECRET"), std::string::npos);
  EXPECT_EQ(ReadFile("save/in.png"), "INSIDE");
  // Compares the complete listing, so an extra file under any name would fail, not just the ones
  // thought of here. The next line does the same for the folder above.
  EXPECT_EQ(std::system("test \"$(ls -A save | sort | tr '\\n' ' ')\" = 'in.png t.htm '"), 0);
  EXPECT_EQ(std::system("test \"$(ls -A .. | sort | tr '\\n' ' ')\" = 'a save secret.png '"), 0);
}

// Same-named pictures of different folders keep both; the same picture twice is one copy.
TEST_F(ExportTest, PicturesWithTheSameNameKeepApart) {
  ASSERT_EQ(mkdir("a", 0755), 0);
  ASSERT_EQ(mkdir("b", 0755), 0);
  WriteFile("a/pic.png", "AAA");
  WriteFile("b/pic.png", "BBB");
  // The second picture finds pic.png taken by another source and becomes pic-2.png. The third has
  // the same source as the first and therefore gets the first name again.
  EXPECT_EQ(Body("<image a\\pic.png><image b\\pic.png><image a\\pic.png>"),
            "</font><img src=\"pic.png\">" + std::string(kFont) + "</font><img src=\"pic-2.png\">" + kFont +
                "</font><img src=\"pic.png\">" + kFont);
  EXPECT_EQ(ReadFile("save/pic.png"), "AAA");
  EXPECT_EQ(ReadFile("save/pic-2.png"), "BBB");
  // A name that is no plain address is written as one.
  WriteFile("caf\xe9#1.png", "C");
  EXPECT_EQ(Body("<image caf\xe9#1.png>"), "</font><img src=\"caf%C3%A9%231.png\">" + std::string(kFont));
  EXPECT_EQ(ReadFile("save/caf\xc3\xa9#1.png"), "C");
}

TEST_F(ExportTest, SavingTwiceReplacesThePageAndLeavesNoTemporaryFile) {
  AuaDocument first, second;
  ASSERT_EQ(ParseText("first", &first), 1);
  ASSERT_EQ(ParseText("second", &second), 1);
  // ExportHTML writes to the name it is given and replaces what is there; numbered names, as for
  // articles with colliding titles, come from SaveArticle.
  ASSERT_EQ(ExportHTML("x.htm", "x", "", first), 1);
  ASSERT_EQ(ExportHTML("x.htm", "x", "", second), 1);
  EXPECT_NE(ReadFile("save/x.htm").find("second"), std::string::npos);
  EXPECT_EQ(ReadFile("save/x.htm").find("first"), std::string::npos);
  EXPECT_EQ(std::system("test $(ls -A save | wc -l) -eq 1"), 0);
}

// A disk that fills up (here a file-size limit) fails the save, leaves the earlier page as it
// was and no temporary file behind.
TEST_F(ExportTest, AFullDiskFailsTheSaveAndKeepsTheEarlierPage) {
  AuaDocument doc;
  ASSERT_EQ(ParseText("good", &doc), 1);
  ASSERT_EQ(ExportHTML("x.htm", "x", "", doc), 1);
  const std::string before = ReadFile("save/x.htm");
  // 64 KB is well above the 16 KB limit set below. It is written before the fork, where no limit
  // applies.
  WriteFile("big.png", std::string(64 * 1024, 'p'));
  struct Case {
    const char* what;
    std::string markup;
  } cases[] = {
      {"the page itself",
       [] {
         // 40 pages of 400 five-letter words with their blanks come to about 80,000 bytes, so the
         // HTML itself runs into the limit. In the other case the page is tiny and only its
         // picture is too large.
         std::string words;
         for (int page = 0; page < 40; ++page) {
           for (int word = 0; word < 400; ++word) words += "word ";
           words += "<newpage>";
         }
         return words;
       }()},
      {"a picture of the page", "bad <image big.png>"},
  };
  for (const Case& c : cases) {
    AuaDocument other;
    ASSERT_EQ(ParseText(c.markup, &other), 1);
    // The limit is set in a child process, since it would otherwise hold for the rest of the test
    // run.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, the
      // write returns an error instead, as it does on a full disk.
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {16 * 1024, 16 * 1024};
      setrlimit(RLIMIT_FSIZE, &limit);
      // _exit leaves at once, without the exit handlers and buffered output inherited from the
      // test program. Status 0 means that ExportHTML reported the failure.
      _exit(ExportHTML("x.htm", "x", "", other) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what << ": the save did not fail";
    EXPECT_EQ(ReadFile("save/x.htm"), before) << c.what;
    // The earlier page must be the only file left: neither a temporary file nor part of big.png
    // may remain.
    EXPECT_EQ(std::system("test \"$(ls -A save)\" = x.htm"), 0) << c.what;
  }
}

// A planted link can never make a save write elsewhere: at the temporary name it is passed
// by; at the target or as the save folder the save is refused.
TEST_F(ExportTest, LinksInTheWayAreNeverFollowed) {
  WriteFile("outside", "KEEP");
  const std::string outside = folder_ + "/outside";
  ASSERT_EQ(mkdir("issue", 0755), 0);
  ASSERT_EQ(chdir("issue"), 0);
  WriteFile("intro.txt", "SCREENS");
  Article text;
  text.kind = ArticleKind::TextScreens;
  // The link sits at the name SaveArticle would use for its temporary file. The save still
  // succeeds, as a plain Victim.bin, and the link stays where it was, as the listing at the end
  // confirms.
  ASSERT_EQ(symlink(outside.c_str(), "Victim.bin.kova-tmp"), 0);
  EXPECT_TRUE(Told(SaveArticle(text, "intro.txt", "Victim", ""), "Saved as", "Victim.bin"));
  EXPECT_EQ(ReadFile("Victim.bin"), "SCREENS");
  ASSERT_EQ(unlink("Victim.bin"), 0);
  // Now the final name itself is a link. The save reports an error and neither writes through the
  // link nor replaces it.
  ASSERT_EQ(symlink(outside.c_str(), "Victim.bin"), 0);
  EXPECT_TRUE(Told(SaveArticle(text, "intro.txt", "Victim", ""), "Error saving article", ""));
  ASSERT_EQ(mkdir("../elsewhere", 0755), 0);
  // The save folder is a link to a real, writable folder, so an error here can only come from the
  // refusal to follow it.
  ASSERT_EQ(symlink("../elsewhere", "save"), 0);
  WriteFile("best.aua", "Hello");
  Article article;
  ASSERT_EQ(LoadArticle("best.aua", &article), 1);
  EXPECT_TRUE(Told(SaveArticle(article, "best.aua", "Best", ""), "Error saving article", ""));
  FreeArticle(&article);
  EXPECT_EQ(ReadFile(outside), "KEEP");
  EXPECT_EQ(std::system("test -z \"$(ls -A ../elsewhere)\""), 0);
  // Sorted by byte value, so capitals come first. No new file may have appeared, and both planted
  // links are still there.
  EXPECT_EQ(std::system("test \"$(ls -A . | sort | tr '\\n' ' ')\" = 'Victim.bin Victim.bin.kova-tmp "
                        "best.aua intro.txt save '"),
            0);
}

// Without a context the text form is used. Input is never taken as escaped already, so "&amp;"
// becomes "&amp;amp;" and each string must be escaped exactly once. Bytes such as E9 pass
// unchanged, as the change to UTF-8 is a separate step.
TEST(EscapeHtml, QuotesAreEscapedInAttributeValuesOnly) {
  struct Case {
    const char* in;
    const char* text;
    const char* attribute;
  } cases[] = {
      {"", "", ""},
      {"plain \xe9", "plain \xe9", "plain \xe9"},
      {"a<b>&c", "a&lt;b&gt;&amp;c", "a&lt;b&gt;&amp;c"},
      {"say \"hi\" 'there'", "say \"hi\" 'there'", "say &quot;hi&quot; &#39;there&#39;"},
      {"&amp;", "&amp;amp;", "&amp;amp;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeHtml(c.in), c.text) << c.in;
    EXPECT_EQ(EscapeHtml(c.in, HtmlContext::Attribute), c.attribute) << c.in;
  }
}

// Each other byte becomes its own underscore and runs are not merged: the blank, ampersand and
// blank of "Tips & Tricks!" give three. Dots, slashes and backslashes vanish with them, so a title
// cannot name another folder.
TEST_F(ExportTest, SaveNamesKeepOnlyLettersAndDigits) {
  EXPECT_EQ(SaveBaseName("The Best"), "The_Best");
  EXPECT_EQ(SaveBaseName("Tips & Tricks!"), "Tips___Tricks_");
  EXPECT_EQ(SaveBaseName("..\\x/\xe9z9"), "___x__z9");
}

TEST_F(ExportTest, SaveArticleWritesHtmlOrByteCopy) {
  ASSERT_EQ(rmdir("save"), 0);  // SaveArticle makes the folder itself
  WriteFile("best.aua", "Hello <b>big</b> world");
  Article article;
  ASSERT_EQ(LoadArticle("best.aua", &article), 1);
  SaveArticle(article, "best.aua", "The Best", "Issue 3");
  std::string html = ReadFile("save/The_Best.htm");
  EXPECT_NE(html.find("<title>The Best</title>"), std::string::npos);
  EXPECT_EQ(html.find("Issue 3"), std::string::npos);
  FreeArticle(&article);

  // Text screens: a byte copy into the working folder itself.
  std::string screens(4000, '\0');
  // The factor 7 is odd, so the bytes run through all 256 values, zero and line ends among them; a
  // copy that treats the file as text would differ.
  for (size_t i = 0; i < screens.size(); ++i) screens[i] = static_cast<char>(i * 7);
  WriteFile("intro.txt", screens);
  Article text;
  // The article is never loaded. For text screens SaveArticle needs only the kind and the file
  // name, and copies the file itself.
  text.kind = ArticleKind::TextScreens;
  SaveArticle(text, "intro.txt", "Intro", "Issue 3");
  EXPECT_EQ(ReadFile("Intro.bin"), screens);
}

// Saving an article again keeps its name; another article whose title gives the same name
// ("A b" and "A-b") gets the next free one instead of overwriting.
TEST_F(ExportTest, SaveNamesThatCollideGetASuffix) {
  WriteFile("one.aua", "One");
  WriteFile("two.aua", "Two");
  WriteFile("one.txt", "ONE");
  WriteFile("two.txt", "TWO");
  // "A b" and "A-b" both reduce to A_b. Saving one.aua twice keeps A_b.htm, two.aua then gets
  // A_b-2.htm, and the last step returns to T_x.bin although T_x-2.bin exists by then. A name is
  // thus tied to its source file, not to the order of saving.
  struct Step {
    const char *file, *title, *saved;
  } steps[] = {
      {"one.aua", "A b", "save/A_b.htm"},   {"one.aua", "A b", "save/A_b.htm"},
      {"two.aua", "A-b", "save/A_b-2.htm"}, {"one.txt", "T x", "T_x.bin"},
      {"two.txt", "T-x", "T_x-2.bin"},      {"one.txt", "T x", "T_x.bin"},
  };
  for (const Step& step : steps) {
    Article article;
    if (std::string(step.file).find(".txt") != std::string::npos)
      article.kind = ArticleKind::TextScreens;  // saved as the bytes of its file
    else
      ASSERT_EQ(LoadArticle(step.file, &article), 1) << step.file;
    const SaveOutcome told = SaveArticle(article, step.file, step.title, "");
    FreeArticle(&article);
    // The notice names the file without its folder. For "T_x.bin" there is no slash, and npos + 1
    // wraps to 0, so the whole name is kept.
    const std::string saved = step.saved;
    EXPECT_TRUE(Told(told, "Saved as", saved.substr(saved.rfind('/') + 1).c_str())) << step.title;
  }
  EXPECT_NE(ReadFile("save/A_b.htm").find("One"), std::string::npos);
  EXPECT_NE(ReadFile("save/A_b-2.htm").find("Two"), std::string::npos);
  EXPECT_EQ(ReadFile("T_x.bin"), "ONE");
  EXPECT_EQ(ReadFile("T_x-2.bin"), "TWO");
  EXPECT_EQ(std::system("test $(ls -A save | wc -l) -eq 2"), 0);
}

TEST_F(ExportTest, RawCopyFailsWhenEitherFileCannotBeOpened) {
  WriteFile("src.bin", "abc");
  EXPECT_EQ(RawCopy("dst.bin", "missing.bin"), 0);
  // The destination comes first. Its backslash counts as a folder separator, and the folder does
  // not exist, so the copy fails although the source is there.
  EXPECT_EQ(RawCopy("nofolder\\dst.bin", "src.bin"), 0);
  EXPECT_EQ(RawCopy("dst.bin", "src.bin"), 1);
  EXPECT_EQ(ReadFile("dst.bin"), "abc");
}

// The page of an article that uses every tag parses in a real HTML checker without errors.
TEST_F(ExportTest, PagesPassAnHtmlChecker) {
  if (std::system("command -v tidy > /dev/null 2>&1") != 0) GTEST_SKIP() << "tidy is not installed";
  WriteFile("p.png", "x");
  AuaDocument doc;
  // The link address holds quotes, an ampersand and angle brackets, and the title below holds
  // quotes and a tag, so missing escapes in attributes or text would break the page.
  ASSERT_EQ(ParseText("<font cour><size 12><color 10 20 30>Head<br><br><b>bold</b> <i>it</i> <ul>u</ul> "
                      "<tab 50><ctab 3>t <link mailto:a@b.c?x=\"1\"&y=<>>mail me</link> "
                      "<image p.png><imagexy p.png 400 0><imagexytrans p.png 10 0><background p.png 0 0>"
                      "<char <><char >>&amp; \xe9\r\n<center>c<aj>j<newpage>next<rem x>",
                      &doc),
            1);
  ASSERT_EQ(ExportHTML("all.htm", "All \"tags\" & <more>", "", doc), 1);
  int status = std::system("tidy -q -e save/all.htm > tidy.out 2>&1");
  ASSERT_NE(status, -1);
  int code = WEXITSTATUS(status);
  // tidy exits with 1 for warnings and 2 for errors; warnings are accepted.
  EXPECT_LT(code, 2) << ReadFile("tidy.out");
  EXPECT_EQ(ReadFile("tidy.out").find("Error:"), std::string::npos) << ReadFile("tidy.out");
  // html5lib (Debian's, for the system Python), told no encoding: it must find the page's own
  // declaration. A saved page opens with "<html>" and has no doctype, the one error allowed.
  if (std::system("/usr/bin/python3 -c 'import html5lib' > /dev/null 2>&1") != 0) return;
  WriteFile("check.py",
            "import sys, html5lib\n"
            "p = html5lib.HTMLParser(strict=False)\n"
            "p.parse(open(sys.argv[1], 'rb'))\n"
            "bad = [e for e in p.errors if e[1] != 'expected-doctype-but-got-start-tag']\n"
            "print(bad)\n"
            "sys.exit(1 if bad else 0)\n");
  EXPECT_EQ(std::system("/usr/bin/python3 check.py save/all.htm > html5lib.out 2>&1"), 0)
      << ReadFile("html5lib.out");
}

}  // namespace
}  // namespace kova
