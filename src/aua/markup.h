// Reading AUA tags: splitting a tag's text into words and reading its numbers (parser and export).
#pragma once

#include <string>

namespace kova {

// A byte of 32 or less is white space in AUA text.
inline bool IsAuaSpace(unsigned char c) { return c <= 32; }

// The first five words of a tag (name and up to four parameters); later words are ignored.
struct TagWords {
  int count = 0;
  std::string word[5];
  // The first of those five words longer than the given limit, or -1.
  int LongWord(size_t limit) const;
  const std::string& Param(int i) const;  // parameter i (1..4), "" when missing
};

TagWords SplitTag(const std::string& tagText);

// An integer as "%i" reads it: optional sign, decimal, 0x hexadecimal or 0 octal; a missing
// or unreadable number is 0; values beyond the 32-bit range are clamped.
int ReadNumber(const std::string& word);
// A hexadecimal number as "%X" reads it (an optional 0x prefix); unreadable is 0.
unsigned ReadHexNumber(const std::string& word);

// Every tag the parser knows, by what it does.
enum class AuaTag {
  Font,
  Color,
  Bold,
  Italic,
  B,
  EndB,
  I,
  EndI,
  Ul,
  EndUl,
  Size,
  Br,
  Left,
  Right,
  Center,
  Justify,
  Tab,
  CharTab,
  Image,
  ImageTrans,
  ImageXy,
  ImageXyTrans,
  Background,
  BackgroundStretch,
  Link,
  EndLink,
  Rem,
  NewPage,
  Char,
};

struct AuaTagName {
  const char* name;  // as written in the markup (any letter case)
  AuaTag tag;
};

// The table of tags; a name that is not in it is "unknown tag".
extern const AuaTagName kAuaTags[];
extern const int kAuaTagCount;
// The entry for a tag name (ASCII case ignored), or nullptr.
const AuaTagName* FindAuaTag(const std::string& name);

// Case-insensitive comparison of ASCII names.
bool SameName(const std::string& a, const char* b);

}  // namespace kova
