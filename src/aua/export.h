// Saving an article: AUA as an HTML page with copies of its pictures in "save", text screens
// as a byte copy in the working folder.
//
// Every file is written through an exclusive temporary file beside its place and renamed
// over it only when it was written whole (platform::WriteWholeFile), so a failed save never
// leaves half a page or a stray temporary file. A save never overwrites a file of another
// article: a name already holding other bytes gets "-2", "-3", ... before its extension.
// Only pictures that lie inside the issue are copied, under their base name. Pages declare
// UTF-8 and carry the article's ISO 8859-1 text converted; text and attribute values are
// escaped, and links lead only to web and mail addresses (and, in an exported site, to its
// other pages). No failure ends the program: the notice tells.
#pragma once

#include <string>
#include <vector>

#include "aua/aua.h"

namespace kova {

struct Article;

// The longest run of hard blanks a tab is exported as: what the 600-pixel text area can show
// (a blank of the default face is about 5 pixels wide), however large the tab's number.
constexpr int kMaxHardBlankRun = 120;

// The folder saves and their pictures go into: "save" below the working folder (the reader's);
// kovatool export points it at the site it writes.
extern std::string SaveFolder;
// The pages of an exported site a relative link may lead to (kovatool export fills it; the
// reader's saves have none).
extern std::vector<std::string> SitePages;

// The HTML export state of one page: face, font size, colour (six hex digits), whether
// the previous tag was a line break, and for each open link whether it was written; `html`
// collects the page in the article's own bytes (ISO 8859-1). With `copyPictures` false the
// pictures are named but not copied (the export to memory); `failed` tells that a picture
// could not be written.
struct HtmlExportState {
  std::string face = "Verdana";
  int size = 2;
  std::string color = "FFFFFF";
  bool lastWasBreak = false;
  std::vector<bool> links;
  bool copyPictures = true;
  bool failed = false;
  std::string html;
};

// What a save tells the reader, as the two lines of a notice: "Saved as" and the name, "Error
// saving article", or "Can't save this article".
struct SaveOutcome {
  std::string line1, line2;
};
// Saves the article under the title's left part.
SaveOutcome SaveArticle(const Article& article, const char* fileName, const char* titleLeft,
                        const char* titleRight);
// Writes the page to SaveFolder + name from the document's text, replacing a file of that
// name; true when written, false when the page or one of its pictures could not be written.
bool ExportHTML(const char* name, const char* titleLeft, const char* titleRight, const AuaDocument& document);
// The whole page as UTF-8 in memory (pictures copied as the state says); false when a
// picture could not be written.
bool ExportHtmlPage(const AuaDocument& document, const char* titleLeft, HtmlExportState* state,
                    std::string* page);
// Appends the HTML of one tag to state->html (copying its picture into "save\"); gives how
// many characters after the tag to skip (1 after "<char >" that stands for '>', else 0).
// `after` is the character right after the tag's '>' (-1 at the end of the text).
int ExportTag(HtmlExportState* state, const std::string& tagText, int after);
// Copies a picture (archive entry, or loose file inside the issue) into SaveFolder under its
// base name, or under "NAME-2.EXT" ... when that name holds another picture; *savedName is
// the name it has there ("" when there is nothing to copy: missing, outside the issue, no
// base name). False only when the copy could not be written.
bool CopyToSave(const char* fileName, std::string* savedName);
// Byte copy of source to destination ("folder\name" or a name in the working folder);
// true on success, false if the source cannot be read or the destination cannot be written.
bool RawCopy(const char* destination, const char* source);

// The base name of a save: every character but A-Z, a-z, 0-9 becomes "_".
std::string SaveBaseName(const char* titleLeft);
// The part of a file name after its last "\" or "/"; "" for "", "." and "..".
std::string PictureBaseName(const std::string& fileName);
// ISO 8859-1 bytes as UTF-8.
std::string Latin1ToUtf8(const std::string& text);
// Where escaped text stands in a page: element text, or a quoted attribute value.
enum class HtmlContext { Text, Attribute };
// The text with the characters that mean something there as character references: &, < and >
// everywhere, " and ' also in an attribute value.
std::string EscapeHtml(const std::string& text, HtmlContext context = HtmlContext::Text);
// True when a link to `target` is written as a link: a web or mail address the opener
// takes, or one of SitePages.
bool ExportedLinkAllowed(const std::string& target);

}  // namespace kova
