// kovatool check on texts and articles: encoding, markup the parser accepts but loses text
// with, every article loaded and laid out as the viewer does, text screens, portable names.
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "aua/article.h"
#include "aua/aua.h"
#include "aua/markup.h"
#include "aua/render.h"
#include "base/frame.h"
#include "base/report.h"
#include "check.h"
#include "platform/platform.h"
#include "text/text.h"
#include "text/textscreen.h"
#include "vfs/vfs.h"

namespace kova::tool {

int LineOf(const std::string& text, size_t offset) {
  int line = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}

bool ReadIssueFile(const char* name, std::string* bytes) {
  // Emptied before anything can fail, so a caller that tries a second name with the same string,
  // as CheckTextScreens does for the font, cannot see bytes of an earlier read.
  bytes->clear();
  if (!name || !name[0]) return false;
  FileBytes whole = ReadWholeFile(name);
  if (!whole.ok()) return false;
  bytes->assign(reinterpret_cast<const char*>(whole.data()), size_t(whole.size()));
  return true;
}

namespace {

std::string Lower(std::string s) {
  // std::tolower is undefined for negative values, which a plain char above 0x7F may be, hence the
  // cast through unsigned char.
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Length of the well-formed UTF-8 sequence at i (2 to 4), or 0.
size_t Utf8SequenceAt(const std::string& s, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = at(i);
  // C0 and C1 could start only over-long forms and F5 upwards only values past U+10FFFF, so they
  // give 0, as does a continuation byte (80 to BF) standing where a sequence should start.
  size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  // A sequence cut off by the end of the text counts as none. This test also keeps the reads at i
  // + 1 and beyond inside the string.
  if (!len || i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k)
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  // Over-long forms, surrogates and values past U+10FFFF are no UTF-8.
  if ((c == 0xE0 && at(i + 1) < 0xA0) || (c == 0xED && at(i + 1) > 0x9F) || (c == 0xF0 && at(i + 1) < 0x90) ||
      (c == 0xF4 && at(i + 1) > 0x8F))
    return 0;
  return len;
}

}  // namespace

// One pass that counts well-formed sequences and high bytes that belong to none. Plain ASCII has
// neither and is not called UTF-8; "\xC3\xA9" alone is one sequence and is; the same text with a
// lone E9 elsewhere has a stray and is not.
TextEncoding ExamineEncoding(const std::string& bytes) {
  TextEncoding e;
  size_t i = 0;
  // The mark is itself a well-formed three-byte sequence. Were it not skipped, a file of a mark
  // and plain ASCII would be reported as UTF-8 with its first sequence at 0.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    e.byteOrderMark = true;
    i = 3;
  }
  size_t sequences = 0, strays = 0;
  for (; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) continue;
    size_t len = Utf8SequenceAt(bytes, i);
    if (!len) {
      // Only the one byte is passed over, so a proper sequence that starts right after a stray is
      // still recognised.
      ++strays;
      continue;
    }
    // The count is zero just for the first sequence, so later ones leave firstOffset alone.
    if (!sequences++) e.firstOffset = i;
    // The loop's own ++i supplies the last step: for a three-byte sequence i moves by 2 here and
    // by 1 there.
    i += len - 1;
  }
  // Latin-1 text has lone high bytes; text that is all well-formed sequences is UTF-8.
  e.utf8 = sequences > 0 && strays == 0;
  return e;
}

// Grows from offset in both directions, at most 15 bytes each way, until a control character, a
// space or an angle bracket. offset must not be greater than text.size(), or substr throws.
std::string WordAt(const std::string& text, size_t offset) {
  auto boundary = [](unsigned char ch) { return ch <= 32 || ch == '<' || ch == '>'; };
  size_t from = offset, to = offset;
  while (from > 0 && offset - from < 15 && !boundary(static_cast<unsigned char>(text[from - 1]))) --from;
  while (to < text.size() && to - offset < 15 && !boundary(static_cast<unsigned char>(text[to]))) ++to;
  return text.substr(from, to - from);
}

std::string Latin1ToUtf8(const std::string& bytes) {
  std::string out;
  for (unsigned char ch : bytes) {
    if (ch < 0x80) {
      out += static_cast<char>(ch);
    } else {
      // Each byte from 80 to FF becomes two: the top two bits go into the lead byte, the low six
      // into the second. E9 gives C0|3 = C3 and 80|29 = A9. Given text that is UTF-8 already, C3
      // A9 becomes C3 83 C2 A9, the two wrong characters a Latin-1 reader would show.
      out += static_cast<char>(0xC0 | (ch >> 6));
      out += static_cast<char>(0x80 | (ch & 0x3F));
    }
  }
  return out;
}

bool CheckEncoding(Checker& c, const std::string& file, const std::string& bytes, const char* what) {
  const TextEncoding e = ExamineEncoding(bytes);
  if (e.byteOrderMark) {
    c.Add(
        file, 1,
        "the file starts with a UTF-8 byte-order mark (the invisible bytes EF BB BF), which the reader takes "
        "as text of its first line; " +
            std::string(what) +
            " are ISO 8859-1 (Latin-1): save it without the mark, as "
            "ISO 8859-1 (kovatool pack --from-utf8 may convert it)");
    return true;
  }
  if (e.utf8) {
    const std::string word = WordAt(bytes, e.firstOffset);
    c.Add(file, LineOf(bytes, e.firstOffset),
          "the text is UTF-8 ('" + word + "' is shown as '" + Latin1ToUtf8(word) + "'); " + what +
              " are ISO 8859-1 (Latin-1): save it as ISO 8859-1, or let kovatool pack --from-utf8 convert it "
              "(it reports characters outside Latin-1)");
    return true;
  }
  return false;
}

namespace {

// A number as the parser reads it, written wholly as one (sign, decimal, 0x or 0 octal).
bool WholeNumber(const std::string& word, long* value) {
  // strtol on an empty word stops at its terminating zero, which the test below would take for a
  // fully read number.
  if (word.empty()) return false;
  char* end = nullptr;
  *value = std::strtol(word.c_str(), &end, 0);
  // Something left over means the word was not wholly a number: "12px" stops at 'p' and fails.
  // Base 0 makes "0x10" 16 and "010" 8.
  return end && *end == 0;
}

// Accepts one to six hexadecimal digits after an optional 0x. The word is passed by value because
// the prefix is cut from it; a bare "0x" keeps its 'x' and fails the digit test.
bool HexColour(std::string word) {
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) word = word.substr(2);
  if (word.empty() || word.size() > 6) return false;
  for (char ch : word)
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
  return true;
}

std::string Hex6(unsigned v) {
  char s[16];
  std::snprintf(s, sizeof s, "%06X", v & 0xFFFFFFu);
  return s;
}

// The colour a <color> tag gives, or "" when it is written well.
std::string ColourMistake(const TagWords& words) {
  const std::string expected =
      ": a colour is RRGGBB (six hexadecimal digits, e.g. FF8000) or three numbers 0 to 255 (e.g. 255 128 0)";
  // count includes the tag's own name, so below 2 there is no parameter, 2 is a single hexadecimal
  // word, and 3 is two numbers.
  if (words.count < 2) return expected + "; this one names none and changes nothing";
  if (words.count == 2) {
    if (HexColour(words.Param(1))) return "";
    // The value shown comes from ReadHexNumber and not from HexColour, so the message tells what
    // the faulty word turns into.
    return expected + "; '" + words.Param(1) + "' gives " + Hex6(ReadHexNumber(words.Param(1)));
  }
  if (words.count == 3) return expected + "; with two numbers the colour does not change";
  // Only the first three parameters are judged. "255 128 0" passes; in "255 300 0" the 300 is over
  // 255, and the message then lists what ReadNumber makes of the three words.
  bool fine = true;
  for (int k = 1; k <= 3; ++k) {
    long v = 0;
    if (!WholeNumber(words.Param(k), &v) || v < 0 || v > 255) fine = false;
  }
  if (fine) return "";
  return expected + "; these give red " + std::to_string(ReadNumber(words.Param(1))) + ", green " +
         std::to_string(ReadNumber(words.Param(2))) + ", blue " + std::to_string(ReadNumber(words.Param(3)));
}

std::string Shortened(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) + "..." : s; }

}  // namespace

// Walks from tag to tag and gives at most one finding for each, at the offset of its '<'.
// CheckArticle relies on these offsets to recognise a parser report whose cause is already
// explained.
std::vector<MarkupFinding> LintMarkup(const std::string& text) {
  std::vector<MarkupFinding> found;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    const size_t close = text.find('>', i + 1);
    // No '>' at all, or a tag too long: the parser stops there with its own message.
    if (close == std::string::npos || close - i - 1 > static_cast<size_t>(kMaxTagLength)) break;
    const std::string tagText = text.substr(i + 1, close - i - 1);
    const TagWords words = SplitTag(tagText);
    const bool isChar = SameName(words.word[0], "char");
    // A '<' inside the tag means an earlier one lacks its '>'. In "<b text <i>" the tag at 0 runs
    // to the '>' at 10, its text is "b text <i" and inner is 7.
    const size_t inner = tagText.find('<');
    // "<char <>" is the one tag with a '<' inside.
    if (inner != std::string::npos && !(isChar && tagText.size() == 6 && inner == 5)) {
      // An unclosed tag can run over several lines, so control characters become spaces to keep
      // the message on one line.
      std::string flat = tagText.substr(0, inner);
      for (char& ch : flat)
        if (static_cast<unsigned char>(ch) < 32) ch = ' ';
      found.push_back({i, "'<" + Shortened(flat, 30) + "' is not closed before the next '<' (line " +
                              std::to_string(LineOf(text, i + 1 + inner)) +
                              "): everything up to the next '>' is read as this tag, so those words vanish; "
                              "expected '>' to end the tag"});
    } else if (SameName(words.word[0], "color")) {
      std::string mistake = ColourMistake(words);
      if (!mistake.empty()) found.push_back({i, "'<" + Shortened(tagText, 40) + ">'" + mistake});
    }
    // Goes on after the '>', so a tag swallowed by an unclosed one gets no finding of its own.
    i = close + 1;
  }
  return found;
}

namespace {

// The line a report points at in the article's bytes; `fallback`'s line when it points nowhere.
int LineOfReport(const std::string& bytes, const ReportRecord& r, size_t fallback) {
  // A negative offset is a report that points nowhere in the text; the caller's fallback, such as
  // the start of the page, gives the line instead.
  return LineOf(bytes, r.offset >= 0 ? static_cast<size_t>(r.offset) : fallback);
}

// The parser's refusal with what was expected, where its message leaves that out: a '<' with no
// '>' after it, or too many characters before the '>'.
std::string Explained(const ReportRecord& r, const std::string& bytes) {
  // Words are added only to a markup report whose offset lands on a '<' in these bytes; any other
  // report keeps its own text.
  const std::string said = Said(r);
  if (r.kind != ReportKind::Markup || r.offset < 0 || static_cast<size_t>(r.offset) >= bytes.size() ||
      bytes[static_cast<size_t>(r.offset)] != '<')
    return said;
  const size_t open = static_cast<size_t>(r.offset), close = bytes.find('>', open + 1);
  if (close == std::string::npos) return said + " (no '>' follows this '<')";
  if (close - open - 1 > static_cast<size_t>(kMaxTagLength))
    return said + " (at most " + std::to_string(kMaxTagLength) + " characters between '<' and '>')";
  return said;
}

// The font comes first, once for the whole run, then the size of the file, and last a real load.
// Each problem that stops the viewer or leaves nothing to show ends the check, so one cause does
// not give several messages.
void CheckTextScreens(Checker& c, const char* name, const std::string& bytes, int cfgLine,
                      const char* viewerMessage) {
  if (!c.dosFontChecked) {
    c.dosFontChecked = true;
    std::string font;
    // Both places must fail before the font counts as missing. A font that is found but too short
    // is reported, yet the articles are still checked, since dosFontMissing stays false.
    if (!ReadIssueFile("DATA\\dos.fnt", &font) && !ReadIssueFile("dos.fnt", &font)) {
      c.dosFontMissing = true;
      c.Add("dos.fnt", 0,
            std::string("the bitmap font of text screens is not found (as data\\dos.fnt or dos.fnt): '") +
                name + "' and every other text-screen article stop the reader with \"" + viewerMessage +
                "\"");
    } else if (font.size() < 8 + 256 * 14) {
      c.Add("dos.fnt", 0,
            std::to_string(font.size()) +
                " bytes: a bitmap font has 3592 (an 8-byte header, then 14 bytes for each of the 256 "
                "characters); the characters it lacks are blank");
    }
  }
  // The single message about dos.fnt already speaks for every text-screen article, so later ones
  // end here without one.
  if (c.dosFontMissing) return;
  const std::string where = name;
  const size_t size = bytes.size();
  if (size % 80 != 0) {
    c.Add(where, 0,
          std::to_string(size) +
              " bytes is not a whole number of 80-byte rows (a text screen is pages of 25 rows of 80 cells, "
              "a character and a colour byte each: 4000 bytes a page): the reader stops with \"" +
              viewerMessage + "\"");
    return;
  }
  // An empty file also ends here: 0 divides evenly by 80 and passes the test above.
  if (size < 4000) {
    c.Add(where, 0,
          std::to_string(size) + " bytes is less than one page (4000 bytes): the viewer shows nothing");
    return;
  }
  // No return here, because the whole pages before the rest are still shown: 8160 bytes are two
  // pages and a remainder of 160 bytes, which is one row.
  if (size % 4000 != 0)
    c.Add(where, 0,
          "the last " + std::to_string((size % 4000) / 160) + " rows (" + std::to_string(size % 4000) +
              " bytes) do not make a whole page of 4000 bytes and are not shown");
  Article article;
  if (!LoadArticle(name, &article))
    c.Add("kova.cfg", cfgLine,
          std::string("text-screen article '") + name + "' cannot be loaded (the reader stops with \"" +
              viewerMessage + "\")");
  // Reached whether the load succeeded or not.
  FreeArticle(&article);
}

// Every picture a page names (inline, positioned, background) and where its tag stands (-1: not known).
template <typename Fn>
void ForEachPicture(const AuaPage& page, Fn fn) {
  auto picture = [&](const AuaAtom& atom) { fn(std::string(page.Name(atom)), page.TagAt(atom.name)); };
  for (const AuaBlock& block : page.blocks)
    for (const AuaAtom& atom : block.atoms)
      if (atom.type == kImageAtom) picture(atom);
  // The positioned list goes to fn whole, without the type test that picks pictures out of the
  // blocks.
  for (const AuaAtom& atom : page.positioned) picture(atom);
  if (page.hasBackground) picture(page.background);
}

}  // namespace

// An AUA article goes through encoding, markup, load and then each page; any other extension goes
// to CheckTextScreens. An empty name is no article and gives no message.
void CheckArticle(Checker& c, const char* name, int cfgLine, const char* viewerMessage) {
  if (!name[0]) return;
  std::string bytes;
  if (!ReadIssueFile(name, &bytes)) {
    c.Add("kova.cfg", cfgLine,
          std::string("article '") + name + "' not found (the reader stops with \"" + viewerMessage + "\")");
    return;
  }
  CheckNameIsPortable(c, "kova.cfg", cfgLine, name);
  // The extension runs from the first '.' in the name, not the last.
  const char* dot = std::strchr(name, '.');
  if (!dot) {
    c.Add("kova.cfg", cfgLine,
          std::string("article '") + name +
              "' has no '.' in its name: expected \".aua\" for an AUA article or another "
              "extension for a text screen (the reader stops with \"" +
              viewerMessage + "\")");
    return;
  }
  if (!platform::EqualNoCase(dot, ".aua")) {
    CheckTextScreens(c, name, bytes, cfgLine, viewerMessage);
    return;
  }

  // The result is not used: text in the wrong encoding still has its markup and pages checked, so
  // one run shows all of it.
  CheckEncoding(c, name, bytes, "articles");
  std::set<size_t> explained;
  for (const MarkupFinding& f : LintMarkup(bytes)) {
    c.Add(name, LineOf(bytes, f.offset), f.message);
    explained.insert(f.offset);
  }
  Article article;
  int loaded = 0;
  // Taken before the load, since loading and drawing can both add fonts; those from this index on
  // are credited to this article at the end.
  const int fontsBefore = LoadedFontCount();
  std::vector<ReportRecord> reports = c.Capture([&] { loaded = LoadArticle(name, &article); });
  if (!loaded) {
    // Where the parser stopped, as its report says; the open tag found above explains it.
    size_t stoppedAt = 0;
    for (const ReportRecord& r : reports)
      if (r.kind == ReportKind::Markup && r.offset >= 0) {
        // The first markup report with a position marks where the parser gave up. The other
        // reports use it as their line when they have none.
        stoppedAt = static_cast<size_t>(r.offset);
        break;
      }
    // When LintMarkup already explained the tag at this offset, the engine's reports are left out,
    // as they would describe the same mistake less clearly.
    if (!explained.count(stoppedAt))
      for (const ReportRecord& r : reports)
        c.AddEngine(name, LineOfReport(bytes, r, stoppedAt), r, Explained(r, bytes));
    // A load that fails without a word would otherwise pass unnoticed.
    if (reports.empty())
      c.Add("kova.cfg", cfgLine,
            std::string("article '") + name + "' cannot be loaded (the reader stops with \"" + viewerMessage +
                "\")");
    FreeArticle(&article);
    return;
  }
  // doc refers into article, so FreeArticle must wait until the pages have been gone through.
  AuaDocument& doc = article.aua;
  for (const ReportRecord& r : reports) c.AddEngine(name, LineOfReport(bytes, r, 0), r);
  // A frame to draw into, shared by all pages. Its pixels are not looked at; drawing serves to
  // bring out the engine's reports.
  std::vector<uint32_t> pixels(kFramePixels);
  for (int p = 0; p < doc.pageCount; ++p) {
    // Where the page's text starts: the line used for a picture, report or overflow that has no
    // position of its own.
    const size_t from = doc.pages[static_cast<size_t>(p)].textOffset;
    ForEachPicture(doc.pages[static_cast<size_t>(p)], [&](const std::string& file, long long tag) {
      CheckNameIsPortable(c, name, LineOf(bytes, tag >= 0 ? static_cast<size_t>(tag) : from), file);
    });
    int drawn = 1;
    std::vector<ReportRecord> page =
        c.Capture([&] { drawn = RenderAUA(Frame(pixels.data(), kFrameWidth, kFrameHeight), &doc, p); });
    // Links are gone through only when drawing reported nothing. Their reports replace the empty
    // list and are added the same way.
    if (page.empty())
      page = c.Capture([&] {
        int count = 0;
        GetLinks(&count, &doc, p);
      });
    for (const ReportRecord& r : page) c.AddEngine(name, LineOfReport(bytes, r, from), r);
    // drawn is 0 and neither drawing nor the links gave a reason, so the overflow is stated here;
    // with a report present this would be a second message for the page.
    if (!drawn && page.empty())
      c.Add(name, LineOf(bytes, from),
            "page " + std::to_string(p + 1) + " of " + std::to_string(doc.pageCount) +
                " overflows: its text does not fit");
  }
  // Fonts this article loaded first, and where, for the warning about fonts from outside the issue.
  for (int i = fontsBefore; i < LoadedFontCount(); ++i) {
    const long long at = LoadedFontPlace(i);
    c.fontFirstUse.emplace(
        Lower(LoadedFontName(i)),
        std::make_pair(std::string(name), at >= 0 ? LineOf(bytes, static_cast<size_t>(at)) : 0));
  }
  FreeArticle(&article);
}

// Looks at how the name is found here, as a loose file or an archive entry, and warns only for
// loose files. A name that does not open gets no message from this function.
void CheckNameIsPortable(Checker& c, const std::string& file, int line, const std::string& name) {
  if (name.empty()) return;
  VirtualFile* f = vfopen(name.c_str(), "rb");
  if (!f) return;
  // Read before vfclose, because f must not be used after it.
  const bool loose = f->kind == VirtualFileKind::Loose;
  vfclose(f);
  // An archive entry is found the same way on every machine.
  if (!loose) return;
  if (name.find('/') != std::string::npos) {
    std::string windows = name;
    for (char& ch : windows)
      if (ch == '/') ch = '\\';
    c.Add(file, line,
          "warning: '" + name +
              "' is written with '/': it is found here as a loose file, but the reader's "
              "names use '\\' and in kova.dat the entry is '" +
              windows + "'; expected '" + windows + "'");
    // One warning for a name is enough; the search for files differing in case is made only for
    // names without '/'.
    return;
  }
  // Tries the name as it stands, then below data\. The first that resolves is examined and ends
  // the loop, so a twin in the other folder is not considered.
  for (const char* prefix : {"", "data\\"}) {
    const std::string path = platform::ResolvePath((std::string(prefix) + name).c_str());
    if (path.empty()) continue;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<std::string> twins;
    if (DIR* dir = opendir(folder.c_str())) {
      // The file itself matches too, so one entry is the normal case and two or more mean a clash
      // such as A.PCX beside a.pcx. A folder that cannot be opened leaves the list empty and gives
      // no warning.
      while (struct dirent* e = readdir(dir))
        if (platform::EqualNoCase(e->d_name, base.c_str())) twins.push_back(e->d_name);
      closedir(dir);
    }
    if (twins.size() > 1) {
      // readdir gives entries in no fixed order. Sorting keeps the message the same each time,
      // which also lets Checker::Add recognise a repeat by its text.
      std::sort(twins.begin(), twins.end());
      std::string list;
      for (const std::string& t : twins) list += (list.empty() ? "'" : " and '") + t + "'";
      c.Add(file, line,
            "warning: '" + name + "' matches " + list + " in " + (folder == "." ? "the issue" : folder) +
                ", which differ only in case: another file system or the archive may take another "
                "one (kovatool pack refuses them); expected one file of that name");
    }
    return;
  }
}

}  // namespace kova::tool
