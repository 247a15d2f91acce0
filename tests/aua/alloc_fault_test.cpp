// Allocation failures in loading, layout, drawing and saving an article: this binary's
// operator new fails the n-th allocation after it is armed, for every n an operation reaches.
// Each failure must end as the operation's own failure with its message, never as a
// std::bad_alloc escaping to the caller.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "aua/article.h"
#include "aua/export.h"
#include "render_support.h"
#include "ui/notice.h"

namespace {

long gCountdown = -1;  // allocations left before the failing one; -1 when not armed
bool gFailed = false;  // the armed failure happened

void* Allocate(std::size_t n, bool nothrow) {
  if (gCountdown == 0) {
    gCountdown = -1;
    gFailed = true;
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  if (gCountdown > 0) --gCountdown;
  void* p = std::malloc(n ? n : 1);
  if (!p && !nothrow) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n, false); }
void* operator new[](std::size_t n) { return Allocate(n, false); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, true); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, true); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace kova {
namespace {

const char kArticle[] =
    "<font verdana><size 14><color FFCC00><b>A title</b><br><size 10><color 255 255 255>Words "
    "<i>in</i> <ul>styles</ul> and a <link http://example.org/>link</link>.<br><image pic.bmp> "
    "<tab 40>tabbed <imagexy pic.bmp 300 20><newpage><aj>Second page words words words.";

class AllocationFailure : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    WriteBmp("pic.bmp", 6, 4, [](int x, int y) { return 0x102030u * static_cast<uint32_t>(x + y); });
  }
  // Runs `operation` once with allocation n failing; false when the operation got past its
  // allocations without reaching n. A std::bad_alloc that escapes fails the test.
  template <typename Operation>
  bool FailingAllocation(long n, const char* what, Operation operation) {
    ResetReports();
    gFailed = false;
    gCountdown = n;
    try {
      operation();
    } catch (const std::bad_alloc&) {
      gCountdown = -1;
      ADD_FAILURE() << what << ": std::bad_alloc escaped at allocation " << n;
      return false;
    }
    gCountdown = -1;
    return gFailed;
  }
  // Every allocation up to `all` (past that, every seventh: the later ones repeat the kinds).
  template <typename Operation>
  void EveryAllocation(const char* what, Operation operation) {
    long n = 0;
    while (FailingAllocation(n, what, operation) && !HasFatalFailure()) n += n < 400 ? 1 : 7;
    EXPECT_GT(n, 5) << what << " allocates little; the sweep proves nothing";
  }
};

TEST_F(AllocationFailure, LoadingAnArticleFailsWithItsMessage) {
  WriteFile("art.aua", kArticle);
  EveryAllocation("LoadAUA", [&] {
    AuaDocument doc;
    if (!LoadAUA("art.aua", &doc)) {
      // Its own message, or none when the file could not be opened (the viewer words that).
      if (ReportCount() > 0)
        EXPECT_NE(LastReport().find("mem error in LoadAUA"), std::string::npos) << LastReport();
      EXPECT_EQ(doc.pageCount, 0);
    } else if (!gFailed) {
      EXPECT_EQ(doc.pageCount, 2);
    }
    FreeAUA(&doc);
  });
}

TEST_F(AllocationFailure, LayoutAndDrawingFailWithAMessage) {
  ASSERT_EQ(ParseText(kArticle, &doc_), 1);
  doc_.textArea = AuaRect{20, 25, 620, 430};
  EveryAllocation("RenderAUA", [&] {
    for (int page = 0; page < doc_.pageCount; ++page) {
      const int drawn = RenderAUA(Frame(frame_.data(), kFrameWidth, kFrameHeight), &doc_, page);
      if (!drawn) {
        EXPECT_GT(ReportCount(), 0) << "a page that stops says why";
        return;
      }
    }
  });
  // Afterwards everything draws as ever.
  ResetReports();
  EXPECT_EQ(RenderAUA(Frame(frame_.data(), kFrameWidth, kFrameHeight), &doc_, 0), 1) << LastReport();
}

TEST_F(AllocationFailure, SavingFailsWithTheErrorNotice) {
  WriteFile("art.aua", kArticle);
  WriteFile("screens.txt", std::string(4000, 'S'));
  Article aua, screens;
  ASSERT_EQ(LoadArticle("art.aua", &aua), 1);
  screens.kind = ArticleKind::TextScreens;
  for (Article* article : {&aua, &screens}) {
    EveryAllocation("SaveArticle", [&] {
      const SaveOutcome saved = SaveArticle(*article, "screens.txt", "The Title", "");
      EXPECT_FALSE(saved.line1.empty()) << "the save tells its outcome";
    });
  }
  FreeArticle(&aua);
}

TEST_F(AllocationFailure, LoadingTextScreensFailsAsAnArticleThatCannotBeLoaded) {
  std::string font(8 + 256 * 14, '\x55');
  WriteFile("dos.fnt", font);
  WriteFile("screens.txt", std::string(8000, 'S'));
  EveryAllocation("LoadArticle", [&] {
    Article article;
    const int loaded = LoadArticle("screens.txt", &article);
    if (loaded) EXPECT_EQ(article.pageCount, 2);
    FreeArticle(&article);
  });
}

}  // namespace
}  // namespace kova
