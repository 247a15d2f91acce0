// AUA articles: the document model, the parser (LoadAUA / FreeAUA).
//
// An AuaDocument is a list of pages, each a list of blocks in text order; text blocks hold
// atoms (styled words and inline pictures). Nothing is laid out here: layout.h and render.h
// break and draw a page each time it is shown.
//
// Errors: every markup error is reported through AUAException with the system's message
// (which returns; the program ends at the next pump) and LoadAUA then gives 0 with the
// document emptied. A file that cannot be opened gives 0 silently; the caller words that
// message. Reports made while a page is read, laid out or drawn record the article and the
// byte they are about (DocumentPlace).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/text.h"

namespace kova {

// Limits of the document model.
constexpr int kMaxPages = 50;
constexpr int kMaxBlocksPerPage = 2000;
constexpr int kMaxAtomsPerBlock = 100;
constexpr int kMaxPositionedPictures = 50;
constexpr int kMaxPendingTabs = 19;
constexpr int kMaxWordLength = 255;    // a text atom's text
constexpr int kMaxTagWordLength = 63;  // a word inside a tag
constexpr int kMaxPictureNameLength = 63;
constexpr int kMaxLinkTargetLength = 255;
constexpr int kMaxFileNameLength = 255;  // the document's file name
constexpr int kMaxTagLength = 127;       // bytes between '<' and '>'

// Block type codes.
constexpr int kControlBlock = 1;
constexpr int kTextBlock = 2;
constexpr int kLinkGapBlock = 3;
// Control block kinds.
constexpr int kControlLeft = 1, kControlRight = 2, kControlCenter = 3, kControlJustify = 4;
constexpr int kControlBreak = 5, kControlTab = 6, kControlCharTab = 7;
// Atom type codes.
constexpr int kTextAtom = 21;
constexpr int kImageAtom = 22;

// The model is compact, so that the biggest article the limits allow (50 pages of 2,000 blocks
// of 100 atoms) stays within a few hundred megabytes: an atom holds offsets into its page's word
// store and indices into its page's tables, never copies of a style, a name or a link target.

constexpr int32_t kNoLink = -1;

// A text atom's style. The face name is an offset into the page's words; equal styles of a
// page share one entry of its style table.
struct AuaStyle {
  uint32_t face = 0;
  int32_t size = 10;
  int32_t red = 255, green = 255, blue = 255;
  uint8_t bold = 0, italic = 0, underline = 0;
  // Where the <font> tag that named the face stands in the document text (the first of the page
  // to give this style); -1 for the default face. Not part of the style: equal styles share it.
  long long fontTag = -1;
};

// A link and the box where its atom was last drawn (all -1 until then). The target (at most
// 255 characters) is an offset into the page's words, shared by every record of that link.
struct LinkRecord {
  uint32_t target = 0;
  int left = -1, top = -1, right = -1, bottom = -1;
};

// One piece of a text block: a styled word (type 21) or a picture (type 22).
struct AuaAtom {
  uint8_t type = kTextAtom;
  uint8_t transparent = 0;  // pictures: pure magenta is not drawn
  int32_t link = kNoLink;   // its own record in the page's links while a link was open
  uint32_t style = 0;       // text atoms: index into the page's styles
  uint32_t name = 0;        // offset into the page's words: the text (at most 255 characters)
                            // or the picture's file name (at most 63)
  // Pictures (also positioned pictures and backgrounds).
  int x = -1, y = -1;         // -1, -1 inline; -2, -2 stretched background
  int width = 0, height = 0;  // filled in when the page is rendered
};
// Millions of atoms may be held: where their tags stand is kept beside them (AuaPage::tags).
static_assert(sizeof(AuaAtom) == 32, "an atom stays 32 bytes");

// A page block: control (type 1), text (type 2) or link gap (type 3).
struct AuaBlock {
  int type = kTextBlock;
  // Control blocks: kind 1..7 and its parameter (size + 5 for a break, the number for tabs).
  int kind = 0;
  int param = 0;
  // Link gaps: their own record in the page's links.
  int32_t link = kNoLink;
  // Text blocks: the atoms and the tab stops pending when the block began (a 0 ends them).
  std::vector<AuaAtom> atoms;
  std::vector<int> tabs;
  size_t textOffset = 0;  // where its first tag or word begins in the document text
};

// Where the tag of a picture or a link stands in the document text, by the offset of the
// picture's name or the link's target in the page's words.
struct AuaTagPlace {
  uint32_t word = 0;
  size_t offset = 0;
};

struct AuaPage {
  int startAlignment = 0;           // 0 left, 1 right, 2 center, 3 justify
  size_t textOffset = 0;            // where the page's text begins in the document text
  std::vector<AuaBlock> blocks;     // at most 2,000
  std::vector<AuaAtom> positioned;  // at most 50, placed by imagexy / imagexytrans
  int hasBackground = 0;
  AuaAtom background;  // its link is always none
  // The page's words, each ended by a zero byte: atom texts, picture names, faces, targets.
  std::string words;
  std::vector<AuaStyle> styles;
  std::vector<LinkRecord> links;
  std::vector<AuaTagPlace> tags;  // every picture and link target of the page, in word order

  const char* Word(uint32_t offset) const { return words.c_str() + offset; }
  const char* Name(const AuaAtom& atom) const { return Word(atom.name); }
  const char* Target(const LinkRecord& link) const { return Word(link.target); }
  // The record at a link index; null for kNoLink.
  LinkRecord* Link(int32_t index) { return index < 0 ? nullptr : &links[static_cast<size_t>(index)]; }
  const LinkRecord* Link(int32_t index) const {
    return index < 0 ? nullptr : &links[static_cast<size_t>(index)];
  }
  // A text atom's style as the text state takes it.
  TextStyle StyleOf(const AuaAtom& atom) const;
  // Where the tag of the picture named at `word` (or of the link with that target) stands in
  // the document text; -1 when none does.
  long long TagAt(uint32_t word) const;
  // Where the <font> tag that named a text atom's face stands (its style's fontTag); -1 for
  // the default face.
  long long FontTagOf(const AuaAtom& atom) const;
};

struct AuaRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct AuaDocument {
  std::string fileName;  // at most 255 characters
  std::string text;      // the whole file as read
  size_t size = 0;
  int pageCount = 0;
  std::vector<AuaPage> pages;  // kMaxPages slots once loaded; the first pageCount are in use
  AuaRect textArea{0, 0, 640, 480};
};

// The byte offset in the text of the tag or word the parser stopped at when it last reported
// (tools turn it into a line number).
extern size_t AuaErrorOffset;

// Parses the file into the document; true on success, false on failure (see above).
bool LoadAUA(const char* fileName, AuaDocument* document);
// The same over text already in memory (fuzzers, tools); the file name is only stored.
bool ParseAUA(const char* fileName, const char* text, size_t size, AuaDocument* document);
// Frees every part of the document; an empty or freed document is fine.
void FreeAUA(AuaDocument* document);

// Puts every global of the AUA library back to its start value: Layout, PageOverflowNotice,
// HighlightedLink and the link table, SaveFolder, SitePages and AuaErrorOffset. For tests and
// tools.
void ResetAua();

}  // namespace kova
