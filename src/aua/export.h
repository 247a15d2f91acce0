// Saving an article: AUA as an HTML page with copies of its pictures in "save", text screens
// as a byte copy in the working folder.
//
// Every file is written to a temporary name beside its place and renamed over it only when
// it was written whole, so a failed save never leaves half a page over an earlier good one.
// Picture names from an article are copied under their base name only, and text and
// attribute values are escaped for HTML. No failure ends the program: the notice tells.
#pragma once

#include <string>

#include "aua/aua.h"

namespace kova {

struct Article;

// The longest run of hard blanks a tab is exported as: what the 600-pixel text area can show
// (a blank of the default face is about 5 pixels wide), however large the tab's number.
constexpr int kMaxHardBlankRun = 120;

// The folder saves and their pictures go into: "save" below the working folder (the reader's);
// kovatool export points it at the site it writes.
extern std::string SaveFolder;

// The HTML export state of one page: face, font size, colour (six hex digits) and whether
// the previous tag was a line break; `html` collects the page.
struct HtmlExportState {
  std::string face = "Verdana";
  int size = 2;
  std::string color = "FFFFFF";
  bool lastWasBreak = false;
  std::string html;
};

// Saves the article under the title's left part; shows the outcome as a notice.
void SaveArticle(const Article& article, const char* fileName, const char* titleLeft,
                 const char* titleRight);
// Writes "save\" + name from the document's text; 1 when written, 0 when the file could not be made.
int ExportHTML(const char* name, const char* titleLeft, const char* titleRight,
               const AuaDocument& document);
// Appends the HTML of one tag to state->html (copying its picture into "save\"); gives how
// many characters after the tag to skip (1 after "<char >" that stands for '>', else 0).
// `after` is the character right after the tag's '>' (-1 at the end of the text).
int ExportTag(HtmlExportState* state, const std::string& tagText, int after);
// Copies a picture (loose file or archive entry) into "save\" under its base name; silently
// nothing when it cannot be read or its name has no base name.
void CopyToSave(const char* fileName);
// Byte copy of source to destination; 1 on success, 0 if either file cannot be opened.
int RawCopy(const char* destination, const char* source);

// The base name of a save: every character but A-Z, a-z, 0-9 becomes "_".
std::string SaveBaseName(const char* titleLeft);
// The part of a file name after its last "\" or "/"; "" for "", "." and "..".
std::string PictureBaseName(const std::string& fileName);
// HTML escapes of text (&, <, >) and of attribute values (also ").
std::string EscapeHtmlText(const std::string& text);
std::string EscapeHtmlAttribute(const std::string& text);

}  // namespace kova
