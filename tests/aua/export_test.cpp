// Saving articles: the HTML written from the markup, picture copies, byte copies, safe names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "aua/article.h"
#include "aua/export.h"
#include "aua_test_support.h"

namespace kova {
namespace {

const char kFont[] = "<font face=\"Verdana\" size=2 color=#FFFFFF>";

class ExportTest : public AuaTest {
 protected:
  // The body of the page written for the markup (between the first font element and the end).
  std::string Body(const std::string& markup) {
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
    AuaTest::SetUp();
    ASSERT_EQ(mkdir("save", 0755), 0);
  }
};

std::string Nbsp(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "&nbsp;";
  return s;
}

std::string F(const char* face, int size, const char* color) {
  return std::string("<font face=\"") + face + "\" size=" + std::to_string(size) + " color=#" + color + ">";
}

TEST_F(ExportTest, PageHeadAndTail) {
  AuaDocument doc;
  ASSERT_EQ(ParseText("x", &doc), 1);
  ASSERT_EQ(ExportHTML("The_Best.htm", "The Best", "Issue 3", doc), 1);
  EXPECT_EQ(ReadFile("save/The_Best.htm"),
            std::string("<html>\n<head>\n<title>The Best</title>\n</head>\n<body bgcolor=#192B4F>\n") + kFont +
                "x</font></body>\n</html>\n");
}

TEST_F(ExportTest, TagsBecomeFontElementsAndMarkup) {
  const std::string f = kFont;
  struct Case {
    std::string markup, body;
  } cases[] = {
      {"Hello <b>big</b> world", "Hello </font><b>" + f + "big</font></b>" + f + " world"},
      {"<size 12>a<size 15>b<size 4>c", "</font>" + F("Verdana", 2, "FFFFFF") + "a</font>" +
                                             F("Verdana", 3, "FFFFFF") + "b</font>" + F("Verdana", 0, "FFFFFF") + "c"},
      {"<color FF>a<color 0 128 255>b<color 123456789>c",
       "</font>" + F("Verdana", 2, "0000FF") + "a</font>" + F("Verdana", 2, "0080FF") + "b</font>" +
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
      {"a\r\nb\tc", "a bc"},
      {"<char <><char >>x<char &>", "</font>" + f + "&lt;</font>" + f + "</font>" + f + "&gt;</font>" + f +
                                     "x</font>" + f + "&amp;</font>" + f},
      {"<center>a<newpage>b<rem hi><background b.png 1 2>", "</font>" + f + "a</font>" + f + "b</font>" + f +
                                                               "</font>" + f},
      {"Tom & Jerry > \"Spike\"", "Tom &amp; Jerry &gt; \"Spike\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Body(c.markup), c.body) << "markup: " << c.markup;
}

TEST_F(ExportTest, TabsBecomeAtMostOneTextAreaOfHardBlanks) {
  const std::string f = kFont;
  struct Case {
    const char* markup;
    int blanks;
  } cases[] = {
      {"<tab 599>", 119}, {"<tab 600>", 120}, {"<tab 605>", 120}, {"<tab 2147483647>", 120},
      {"<ctab 119>", 119}, {"<ctab 120>", 120}, {"<ctab 121>", 120}, {"<ctab 2147483647>", 120},
  };
  for (const Case& c : cases) EXPECT_EQ(Body(c.markup), "</font>" + Nbsp(c.blanks) + f) << c.markup;
  // The whole page stays small: 26 bytes of markup once gave a page of gigabytes.
  AuaDocument doc;
  ASSERT_EQ(ParseText("<tab 2147483647><ctab 2147483647>x", &doc), 1);
  ASSERT_EQ(ExportHTML("big.htm", "T", "R", doc), 1);
  EXPECT_LT(ReadFile("save/big.htm").size(), 2000u);
}

TEST_F(ExportTest, PicturesAreCopiedIntoSaveUnderTheirBaseName) {
  WriteFile("pic.jpg", "JPEGDATA");
  ASSERT_EQ(mkdir("sub", 0755), 0);
  WriteFile("sub/deep.png", "PNGDATA");
  EXPECT_EQ(Body("<imagexy pic.jpg 320 10><imagexy pic.jpg 299 0><image sub\\deep.png>"),
            "</font><img src=\"pic.jpg\" align=right>" + std::string(kFont) +
                "</font><img src=\"pic.jpg\" align=left>" + kFont + "</font><img src=\"deep.png\">" + kFont);
  EXPECT_EQ(ReadFile("save/pic.jpg"), "JPEGDATA");
  EXPECT_EQ(ReadFile("save/deep.png"), "PNGDATA");
  // A missing picture leaves the element pointing to nothing.
  EXPECT_EQ(Body("<image none.png>"), "</font><img src=\"none.png\">" + std::string(kFont));
  struct stat st;
  EXPECT_NE(stat("save/none.png", &st), 0);
}

TEST_F(ExportTest, TraversalNamesStayInsideSave) {
  ASSERT_EQ(mkdir("a", 0755), 0);
  ASSERT_EQ(chdir("a"), 0);
  ASSERT_EQ(mkdir("save", 0755), 0);
  WriteFile("../secret.png", "SECRET");
  AuaDocument doc;
  ASSERT_EQ(ParseText("<image ..\\secret.png><imagetrans ..><image save\\..\\..><image ..\\..\\x.png>", &doc), 1);
  ASSERT_EQ(ExportHTML("t.htm", "t", "", doc), 1);
  EXPECT_EQ(ReadFile("save/secret.png"), "SECRET");  // copied in under its base name only
  std::string html = ReadFile("save/t.htm");
  EXPECT_EQ(html.find(".."), std::string::npos) << html;
  // Nothing was written anywhere but into save: the page and the one picture.
  EXPECT_EQ(std::system("test \"$(ls -A save | sort | tr '\\n' ' ')\" = 'secret.png t.htm '"), 0);
  EXPECT_EQ(std::system("test \"$(ls -A . | tr '\\n' ' ')\" = 'save '"), 0);
  EXPECT_EQ(std::system("test \"$(ls -A .. | sort | tr '\\n' ' ')\" = 'a save secret.png '"), 0);
}

TEST_F(ExportTest, SavingTwiceReplacesThePageAndLeavesNoTemporaryFile) {
  AuaDocument first, second;
  ASSERT_EQ(ParseText("first", &first), 1);
  ASSERT_EQ(ParseText("second", &second), 1);
  ASSERT_EQ(ExportHTML("x.htm", "x", "", first), 1);
  ASSERT_EQ(ExportHTML("x.htm", "x", "", second), 1);
  EXPECT_NE(ReadFile("save/x.htm").find("second"), std::string::npos);
  EXPECT_EQ(ReadFile("save/x.htm").find("first"), std::string::npos);
  EXPECT_EQ(std::system("test $(ls -A save | wc -l) -eq 1"), 0);
}

TEST_F(ExportTest, AFailedSaveKeepsTheEarlierPage) {
  AuaDocument doc;
  ASSERT_EQ(ParseText("good", &doc), 1);
  ASSERT_EQ(ExportHTML("x.htm", "x", "", doc), 1);
  // A folder standing where the temporary file would go makes the write fail.
  ASSERT_EQ(mkdir("save/x.htm.kova-tmp", 0755), 0);
  AuaDocument other;
  ASSERT_EQ(ParseText("bad", &other), 1);
  EXPECT_EQ(ExportHTML("x.htm", "x", "", other), 0);
  EXPECT_NE(ReadFile("save/x.htm").find("good"), std::string::npos);
}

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
  for (size_t i = 0; i < screens.size(); ++i) screens[i] = static_cast<char>(i * 7);
  WriteFile("intro.txt", screens);
  Article text;
  text.kind = kArticleTextScreens;
  SaveArticle(text, "intro.txt", "Intro", "Issue 3");
  EXPECT_EQ(ReadFile("Intro.bin"), screens);
}

TEST_F(ExportTest, RawCopyFailsWhenEitherFileCannotBeOpened) {
  WriteFile("src.bin", "abc");
  EXPECT_EQ(RawCopy("dst.bin", "missing.bin"), 0);
  EXPECT_EQ(RawCopy("nofolder\\dst.bin", "src.bin"), 0);
  EXPECT_EQ(RawCopy("dst.bin", "src.bin"), 1);
  EXPECT_EQ(ReadFile("dst.bin"), "abc");
}

// The page of an article that uses every tag parses in a real HTML checker without errors.
TEST_F(ExportTest, PagesPassAnHtmlChecker) {
  if (std::system("command -v tidy > /dev/null 2>&1") != 0) GTEST_SKIP() << "tidy is not installed";
  WriteFile("p.png", "x");
  AuaDocument doc;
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
  EXPECT_LT(code, 2) << ReadFile("tidy.out");
  EXPECT_EQ(ReadFile("tidy.out").find("Error:"), std::string::npos) << ReadFile("tidy.out");
  // html5lib (Debian's, for the system Python): a saved page opens with "<html>" and has no
  // doctype, which is the one parse error allowed.
  if (std::system("/usr/bin/python3 -c 'import html5lib' > /dev/null 2>&1") != 0) return;
  WriteFile("check.py",
            "import sys, html5lib\n"
            "p = html5lib.HTMLParser(strict=False)\n"
            "p.parse(open(sys.argv[1], 'rb'), transport_encoding='iso-8859-1')\n"
            "bad = [e for e in p.errors if e[1] != 'expected-doctype-but-got-start-tag']\n"
            "print(bad)\n"
            "sys.exit(1 if bad else 0)\n");
  EXPECT_EQ(std::system("/usr/bin/python3 check.py save/all.htm > html5lib.out 2>&1"), 0) << ReadFile("html5lib.out");
}

}  // namespace
}  // namespace kova
