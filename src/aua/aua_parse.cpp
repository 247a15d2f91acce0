// The AUA parser: markup text into pages of blocks and atoms.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "aua/aua.h"
#include "aua/error.h"
#include "aua/markup.h"
#include "vfs/vfs.h"

namespace kova {

// Turns markup text into an AuaDocument in a single forward pass. LoadAUA and ParseAUA both end in
// ParseOwnText, which empties the document, gives it the text and all its page slots, and runs a
// Parser over it. Tags mostly change the parser's state (style, link, alignment, pending tab
// stops), and later words and pictures take that state with them as atoms. Errors go through Fail,
// whose exception ParseOwnText turns into an emptied document and a 0. The reading position and
// file name are globals shared by every parse, so only one parse may run at a time.
size_t AuaErrorOffset = 0;

namespace {

// Thrown inside the parser once a message has been reported; LoadAUA turns it into 0.
struct ParseStopped {};

// Where the tag or word being read begins (AuaErrorOffset takes it on a failure), and in
// which file.
size_t gReadingAt = 0;
const char* gReadingFile = "";

// The offset is stored before the report, since reporting may end the program. If the report
// returns, the throw unwinds the whole parse, so callers need no error path and may leave a page
// half built: the document is emptied anyway.
[[noreturn]] void Fail(const char* message) {
  AuaErrorOffset = gReadingAt;
  AUAExceptionAt(message, gReadingFile, gReadingAt);
  throw ParseStopped{};
}

class Parser {
 public:
  Parser(const std::string& text, AuaDocument* doc) : text_(text), doc_(doc) { style_ = DefaultTextStyle(); }

  // Splits the text into tags, runs of white space and words. White space ends the text block but
  // a style tag does not, so "ab", a bold tag and "cd" written without a blank make one block of
  // two atoms, while "ab cd" makes two blocks.
  void Run() {
    size_t i = 0, n = text_.size();
    while (i < n) {
      gReadingAt = i;
      unsigned char c = static_cast<unsigned char>(text_[i]);
      if (c == '<') {
        i = Tag(i);
      } else if (IsAuaSpace(c)) {
        while (i < n && IsAuaSpace(static_cast<unsigned char>(text_[i]))) ++i;
        CloseBlock();
        // Blank space inside a link becomes a block with its own link record. A linked "x y" gives
        // text, gap, text, with three records that share one target.
        if (link_) AddBlock(LinkGap());
      } else {
        size_t start = i;
        while (i < n && text_[i] != '<' && !IsAuaSpace(static_cast<unsigned char>(text_[i]))) ++i;
        if (i - start > static_cast<size_t>(kMaxWordLength)) {
          char message[160];
          std::snprintf(message, sizeof message,
                        "word too long: '%.40s...' has %zu characters, at most %d fit",
                        text_.substr(start, 40).c_str(), i - start, kMaxWordLength);
          Fail(message);
        }
        AddTextAtom(text_.substr(start, i - start));
      }
    }
    // The last page has no new-page tag after it, so it is closed here.
    ClosePage();
  }

 private:
  // Needs a page count of at least 1, which ParseOwnText sets before Run. The page slots are never
  // resized during a parse, so the reference stays good even across a new page.
  AuaPage& Page() { return doc_->pages[doc_->pageCount - 1]; }

  // Ends the open text block; its atoms keep no spare room (an article may hold millions).
  void CloseBlock() {
    if (blockOpen_) Page().blocks.back().atoms.shrink_to_fit();
    blockOpen_ = false;
  }

  // Ends the current page: its tables keep no spare room either.
  void ClosePage() {
    CloseBlock();
    AuaPage& page = Page();
    page.blocks.shrink_to_fit();
    page.words.shrink_to_fit();
    page.styles.shrink_to_fit();
    page.links.shrink_to_fit();
    page.tags.shrink_to_fit();
  }

  // Appends a word (and its zero byte) to the page's words; its offset.
  uint32_t AddWord(const std::string& word) {
    // Callers keep offsets, not pointers, because appending may move the string. Equal words are
    // stored again each time; only faces and link targets are shared, by the callers that remember
    // their offsets.
    std::string& words = Page().words;
    const uint32_t offset = static_cast<uint32_t>(words.size());
    words.append(word);
    words.push_back('\0');
    return offset;
  }

  // A record of its own in the page's links while a link is open, else kNoLink; the target is
  // stored once per page.
  int32_t NewLinkRecord() {
    if (!link_) return kNoLink;
    if (!linkTarget_) {
      linkTarget_ = AddWord(*link_);
      Page().tags.push_back(AuaTagPlace{*linkTarget_, linkTag_});
    }
    AuaPage& page = Page();
    LinkRecord record;
    record.target = *linkTarget_;
    page.links.push_back(record);
    return static_cast<int32_t>(page.links.size() - 1);
  }

  // The index of the style in force in the page's style table, which gets it if it is new.
  uint32_t CurrentStyle() {
    auto face = faces_.find(style_.face);
    const uint32_t faceOffset =
        face != faces_.end() ? face->second : (faces_[style_.face] = AddWord(style_.face));
    AuaStyle style;
    style.face = faceOffset;
    style.size = style_.size;
    style.red = style_.red;
    style.green = style_.green;
    style.blue = style_.blue;
    style.bold = static_cast<uint8_t>(style_.bold);
    style.italic = static_cast<uint8_t>(style_.italic);
    style.underline = static_cast<uint8_t>(style_.underline);
    style.fontTag = fontTag_;
    const int32_t key[8] = {static_cast<int32_t>(style.face),
                            style.size,
                            style.red,
                            style.green,
                            style.blue,
                            style.bold,
                            style.italic,
                            style.underline};
    std::string bytes(reinterpret_cast<const char*>(key), sizeof key);
    auto known = styles_.find(bytes);
    if (known != styles_.end()) return known->second;
    AuaPage& page = Page();
    page.styles.push_back(style);
    const uint32_t index = static_cast<uint32_t>(page.styles.size() - 1);
    styles_.emplace(std::move(bytes), index);
    return index;
  }

  AuaBlock LinkGap() {
    AuaBlock block;
    block.type = kLinkGapBlock;
    block.link = NewLinkRecord();
    return block;
  }

  void AddBlock(AuaBlock&& block) {
    AuaPage& page = Page();
    if (page.blocks.size() >= static_cast<size_t>(kMaxBlocksPerPage)) Fail("too many blocks on page");
    block.textOffset = gReadingAt;
    page.blocks.push_back(std::move(block));
  }

  void AddControl(int kind, int param) {
    // Text after a control must start a new block behind it; with the old block left open, later
    // atoms would land in front of the control.
    CloseBlock();
    AuaBlock block;
    block.type = kControlBlock;
    block.kind = kind;
    block.param = param;
    AddBlock(std::move(block));
  }

  // The open text block, started (with the pending tab stops) if there is none.
  AuaBlock& OpenBlock() {
    if (!blockOpen_) {
      AuaBlock block;
      block.type = kTextBlock;
      block.tabs = pendingTabs_;
      // Only the first atom opens the block, so the tab stops collected since the last text block
      // go to it and are then cleared, leaving none for the block after.
      AddBlock(std::move(block));
      pendingTabs_.clear();
      blockOpen_ = true;
    }
    return Page().blocks.back();
  }

  void AddAtom(AuaAtom&& atom) {
    AuaBlock& block = OpenBlock();
    if (block.atoms.size() >= static_cast<size_t>(kMaxAtomsPerBlock)) Fail("too many elements in block");
    block.atoms.push_back(std::move(atom));
  }

  void AddTextAtom(const std::string& text) {
    AuaAtom atom;
    atom.type = kTextAtom;
    atom.link = NewLinkRecord();
    atom.style = CurrentStyle();
    atom.name = AddWord(text);
    AddAtom(std::move(atom));
  }

  AuaAtom Picture(const TagWords& words, int transparent) {
    const std::string& file = words.Param(1);
    if (file.size() > static_cast<size_t>(kMaxPictureNameLength)) {
      char message[200];
      std::snprintf(message, sizeof message, "picture name too long: '%s' (at most %d characters)",
                    file.c_str(), kMaxPictureNameLength);
      Fail(message);
    }
    AuaAtom atom;
    atom.type = kImageAtom;
    atom.name = AddWord(file);
    Page().tags.push_back(AuaTagPlace{atom.name, gReadingAt});
    atom.transparent = static_cast<uint8_t>(transparent);
    return atom;
  }

  void AddPendingTab(int value) {
    if (pendingTabs_.size() >= static_cast<size_t>(kMaxPendingTabs)) Fail("Too many tabs before textblock!");
    pendingTabs_.push_back(value);
  }

  // Handles the tag whose '<' stands at `open`; gives the index after it.
  size_t Tag(size_t open) {
    size_t close = text_.find('>', open + 1);
    if (close == std::string::npos) Fail("Tag not closed");
    if (close - open - 1 > static_cast<size_t>(kMaxTagLength)) Fail("Tag not closed or tag too long");
    std::string tagText = text_.substr(open + 1, close - open - 1);
    size_t next = close + 1;
    TagWords words = SplitTag(tagText);
    const std::string& name = words.word[0];
    const AuaTagName* known = FindAuaTag(name);
    if (!known) {
      char message[120];
      std::snprintf(message, sizeof message, "unknown tag '%s'!", name.c_str());
      Fail(message);
    }

    // "char" reads its raw text, so its character may be any byte at all.
    if (known->tag == AuaTag::Char) {
      std::string ch = " ";  // a hard blank
      if (tagText.size() == 6 && IsAuaSpace(static_cast<unsigned char>(tagText[4]))) {
        ch = tagText.substr(5, 1);
      } else if (tagText.size() == 5 && IsAuaSpace(static_cast<unsigned char>(tagText[4])) &&
                 next < text_.size() && text_[next] == '>') {
        ch = ">";
        ++next;
      }
      AddTextAtom(ch);
      return next;
    }

    // A remark's words are never stored, so only other tags need them to fit.
    int longWord = known->tag == AuaTag::Rem ? -1 : words.LongWord(kMaxTagWordLength);
    if (longWord >= 0) {
      char message[200];
      std::snprintf(message, sizeof message, "tag word too long: '%s' (at most %d characters)",
                    words.word[longWord].c_str(), kMaxTagWordLength);
      Fail(message);
    }

    switch (known->tag) {
      case AuaTag::Font:
        std::snprintf(style_.face, sizeof style_.face, "%s", words.Param(1).c_str());
        fontTag_ = static_cast<long long>(open);
        break;
      case AuaTag::Color:
        if (words.count == 2) {
          unsigned rgb = ReadHexNumber(words.Param(1));
          style_.red = (rgb >> 16) & 0xFF;
          style_.green = (rgb >> 8) & 0xFF;
          style_.blue = rgb & 0xFF;
        } else if (words.count > 2) {
          style_.red = ReadNumber(words.Param(1));
          style_.green = ReadNumber(words.Param(2));
          style_.blue = ReadNumber(words.Param(3));
        }
        break;
      case AuaTag::Bold: style_.bold = SameName(words.Param(1), "on") ? 1 : 0; break;
      case AuaTag::Italic: style_.italic = SameName(words.Param(1), "on") ? 1 : 0; break;
      case AuaTag::B: style_.bold = 1; break;
      case AuaTag::EndB: style_.bold = 0; break;
      case AuaTag::I: style_.italic = 1; break;
      case AuaTag::EndI: style_.italic = 0; break;
      case AuaTag::Ul: style_.underline = 1; break;
      case AuaTag::EndUl: style_.underline = 0; break;
      case AuaTag::Size:
        // FreeType holds pixels per em in 16 bits: at 96 dpi no size above 49151 points sets.
        style_.size = ReadNumber(words.Param(1));
        if (style_.size > 49151) Fail("font size out of range");
        break;
      case AuaTag::Br: {
        pendingTabs_.clear();
        long long param = static_cast<long long>(style_.size) + 5;
        AddControl(kControlBreak, static_cast<int>(param > INT32_MAX ? INT32_MAX : param));
        break;
      }
      case AuaTag::Left:
      case AuaTag::Right:
      case AuaTag::Center:
      case AuaTag::Justify: {
        int alignment = static_cast<int>(known->tag) - static_cast<int>(AuaTag::Left);
        pendingTabs_.clear();
        AddControl(kControlLeft + alignment, 0);
        alignment_ = alignment;
        break;
      }
      case AuaTag::Tab: {
        int value = ReadNumber(words.Param(1));
        AddControl(kControlTab, value);
        AddPendingTab(value);
        break;
      }
      case AuaTag::CharTab: {
        int value = ReadNumber(words.Param(1));
        AddControl(kControlCharTab, value);
        // A font that does not load is reported at the tag that named it.
        DocumentPlace.offset = fontTag_ >= 0 ? fontTag_ : static_cast<long long>(open);
        ApplyStyle(style_);
        DocumentPlace.offset = -1;
        long long width = static_cast<long long>(value) * TextWidth("X");
        if (width > INT32_MAX) width = INT32_MAX;
        if (width < INT32_MIN) width = INT32_MIN;
        AddPendingTab(static_cast<int>(width));
        break;
      }
      case AuaTag::Image:
      case AuaTag::ImageTrans: {
        AuaAtom atom = Picture(words, known->tag == AuaTag::ImageTrans ? 1 : 0);
        atom.link = NewLinkRecord();
        AddAtom(std::move(atom));
        break;
      }
      case AuaTag::ImageXy:
      case AuaTag::ImageXyTrans: {
        AuaAtom atom = Picture(words, known->tag == AuaTag::ImageXyTrans ? 1 : 0);
        atom.x = ReadNumber(words.Param(2));
        atom.y = ReadNumber(words.Param(3));
        AuaPage& page = Page();
        if (page.positioned.size() >= static_cast<size_t>(kMaxPositionedPictures))
          Fail("too many imagexy in page!");
        atom.link = NewLinkRecord();
        page.positioned.push_back(std::move(atom));
        break;
      }
      case AuaTag::Background:
      case AuaTag::BackgroundStretch: {
        AuaAtom atom = Picture(words, 0);
        if (known->tag == AuaTag::Background) {
          atom.x = ReadNumber(words.Param(2));
          atom.y = ReadNumber(words.Param(3));
        } else {
          atom.x = atom.y = -2;
        }
        AuaPage& page = Page();
        page.background = std::move(atom);
        page.hasBackground = 1;
        break;
      }
      case AuaTag::Link:
        // A link without a target opens nothing, so it counts as no link.
        if (words.Param(1).empty())
          link_.reset();
        else
          link_ = words.Param(1);
        linkTarget_.reset();
        linkTag_ = open;
        break;
      case AuaTag::EndLink:
        link_.reset();
        linkTarget_.reset();
        break;
      case AuaTag::Rem: break;  // a remark
      case AuaTag::NewPage: {
        if (doc_->pageCount >= kMaxPages) Fail("too many pages in article");
        ClosePage();
        doc_->pageCount++;
        AuaPage& page = Page();
        page = AuaPage{};
        page.startAlignment = alignment_;
        page.textOffset = next;
        pendingTabs_.clear();
        blockOpen_ = false;
        // Words and styles are the page's own: the new page starts its tables afresh.
        linkTarget_.reset();
        faces_.clear();
        styles_.clear();
        break;
      }
      case AuaTag::Char: break;  // handled above
    }
    return next;
  }

  const std::string& text_;
  AuaDocument* doc_;
  TextStyle style_{};
  int alignment_ = 0;
  std::optional<std::string> link_;
  std::optional<uint32_t> linkTarget_;                // the open link's target in the current page's words
  size_t linkTag_ = 0;                                // where the open link's tag stands
  long long fontTag_ = -1;                            // where the face in force was named; -1: default
  std::unordered_map<std::string, uint32_t> faces_;   // face names in the current page's words
  std::unordered_map<std::string, uint32_t> styles_;  // the current page's styles by value
  std::vector<int> pendingTabs_;
  bool blockOpen_ = false;
};

}  // namespace

TextStyle AuaPage::StyleOf(const AuaAtom& atom) const {
  // Also covers a page with no styles at all, such as one holding only pictures. Picture atoms
  // keep style index 0, so the result has meaning for text atoms only.
  if (atom.style >= styles.size()) return DefaultTextStyle();
  const AuaStyle& s = styles[atom.style];
  TextStyle style{};
  std::snprintf(style.face, sizeof style.face, "%s", Word(s.face));
  style.size = s.size;
  style.red = s.red;
  style.green = s.green;
  style.blue = s.blue;
  style.bold = s.bold;
  style.italic = s.italic;
  style.underline = s.underline;
  return style;
}

long long AuaPage::TagAt(uint32_t word) const {
  auto at = std::lower_bound(tags.begin(), tags.end(), word,
                             [](const AuaTagPlace& t, uint32_t w) { return t.word < w; });
  return at != tags.end() && at->word == word ? static_cast<long long>(at->offset) : -1;
}

long long AuaPage::FontTagOf(const AuaAtom& atom) const {
  return atom.style < styles.size() ? styles[atom.style].fontTag : -1;
}

void FreeAUA(AuaDocument* document) {
  if (!document) return;
  // Clearing alone would keep the memory, hence the shrinking. The file name and text area are
  // left as they are.
  document->text.clear();
  document->text.shrink_to_fit();
  document->size = 0;
  document->pages.clear();
  document->pages.shrink_to_fit();
  document->pageCount = 0;
}

namespace {

// Parses the text, which becomes the document's own (taken over, not copied).
int ParseOwnText(const char* fileName, std::string&& text, AuaDocument* document) {
  FreeAUA(document);
  document->fileName.assign(fileName ? fileName : "");
  if (document->fileName.size() > static_cast<size_t>(kMaxFileNameLength))
    document->fileName.resize(kMaxFileNameLength);
  document->textArea = AuaRect{0, 0, 640, 480};
  try {
    document->size = text.size();
    document->text = std::move(text);
    document->pages.resize(kMaxPages);
  } catch (const std::bad_alloc&) {
    FreeAUA(document);
    return 0;
  }
  document->pageCount = 1;
  gReadingAt = 0;
  // The name is the document's; a failure names it only while this parse runs, and the
  // position goes back to the start with it.
  gReadingFile = document->fileName.c_str();
  struct Forget {
    ~Forget() {
      gReadingFile = "";
      gReadingAt = 0;
    }
  } forget;
  AuaPlaceScope place(gReadingFile);
  try {
    Parser parser(document->text, document);
    parser.Run();
  } catch (const ParseStopped&) {
    FreeAUA(document);
    return 0;
  } catch (const std::bad_alloc&) {
    AUAException("mem error in LoadAUA");
    FreeAUA(document);
    return 0;
  }
  return 1;
}

}  // namespace

bool ParseAUA(const char* fileName, const char* text, size_t size, AuaDocument* document) {
  std::string own;
  try {
    own.assign(text, size);
  } catch (const std::bad_alloc&) {
    FreeAUA(document);
    return false;
  }
  return ParseOwnText(fileName, std::move(own), document);
}

bool LoadAUA(const char* fileName, AuaDocument* document) {
  std::string text;
  try {
    FileBytes bytes = ReadWholeFile(fileName);
    if (bytes.status() == WholeRead::Missing) return false;
    if (!bytes.ok()) throw std::bad_alloc();
    // The one copy the document keeps; the file's buffer goes at once.
    text.assign(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.size()));
  } catch (const std::bad_alloc&) {
    AUAException("mem error in LoadAUA");
    FreeAUA(document);
    return false;
  }
  return ParseOwnText(fileName, std::move(text), document);
}

}  // namespace kova
