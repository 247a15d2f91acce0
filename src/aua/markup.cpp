// Tag splitting and number reading shared by the AUA parser and the HTML export.
#include "aua/markup.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/platform.h"

namespace kova {

// Turns the raw text of one markup tag into words, words into numbers, and a tag name into its
// table entry. SplitTag cuts the text at white space into a TagWords; word 0 is the name that
// FindAuaTag takes, and Param hands out the rest for ReadNumber or ReadHexNumber. Nothing here
// reports an error: missing or unreadable input yields an empty string, 0, -1 or nullptr, which
// the caller has to test.
int TagWords::LongWord(size_t limit) const {
  for (int i = 0; i < count; ++i)
    if (word[i].size() > limit) return i;
  return -1;
}

const std::string& TagWords::Param(int i) const {
  static const std::string kEmpty;
  return (i >= 1 && i < count) ? word[i] : kEmpty;
}

TagWords SplitTag(const std::string& tagText) {
  TagWords words;
  size_t i = 0, n = tagText.size();
  // The bound is the size of TagWords::word; a sixth word would be written past the array.
  while (words.count < 5) {
    while (i < n && IsAuaSpace(static_cast<unsigned char>(tagText[i]))) ++i;
    if (i >= n) break;
    size_t start = i;
    while (i < n && !IsAuaSpace(static_cast<unsigned char>(tagText[i]))) ++i;
    words.word[words.count++] = tagText.substr(start, i - start);
  }
  return words;
}

int ReadNumber(const std::string& word) {
  if (word.empty()) return 0;
  errno = 0;
  // strtoll itself stops at the 64-bit limits, so even a longer run of digits is clamped below:
  // "3000000000" gives INT_MAX, "0x10" gives 16 and "12px" gives 12.
  long long v = std::strtoll(word.c_str(), nullptr, 0);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

unsigned ReadHexNumber(const std::string& word) {
  if (word.empty()) return 0;
  unsigned long long v = std::strtoull(word.c_str(), nullptr, 16);
  return static_cast<unsigned>(v);  // like "%X", only the low 32 bits are kept
}

bool SameName(const std::string& a, const char* b) { return platform::EqualNoCase(a.c_str(), b); }

const AuaTagName kAuaTags[] = {
    {"font", AuaTag::Font},
    {"color", AuaTag::Color},
    {"bold", AuaTag::Bold},
    {"italic", AuaTag::Italic},
    {"b", AuaTag::B},
    {"/b", AuaTag::EndB},
    {"i", AuaTag::I},
    {"/i", AuaTag::EndI},
    {"ul", AuaTag::Ul},
    {"/ul", AuaTag::EndUl},
    {"size", AuaTag::Size},
    {"br", AuaTag::Br},
    {"left", AuaTag::Left},
    {"right", AuaTag::Right},
    {"center", AuaTag::Center},
    {"aj", AuaTag::Justify},
    {"tab", AuaTag::Tab},
    {"ctab", AuaTag::CharTab},
    {"image", AuaTag::Image},
    {"imagetrans", AuaTag::ImageTrans},
    {"imagexy", AuaTag::ImageXy},
    {"imagexytrans", AuaTag::ImageXyTrans},
    {"background", AuaTag::Background},
    {"backgroundstretch", AuaTag::BackgroundStretch},
    {"link", AuaTag::Link},
    {"/link", AuaTag::EndLink},
    {"rem", AuaTag::Rem},
    {"newpage", AuaTag::NewPage},
    {"char", AuaTag::Char},
};
const int kAuaTagCount = int(sizeof kAuaTags / sizeof kAuaTags[0]);

// The result points into the static table, so it stays valid and is not freed.
const AuaTagName* FindAuaTag(const std::string& name) {
  for (const AuaTagName& t : kAuaTags)
    if (SameName(name, t.name)) return &t;
  return nullptr;
}

}  // namespace kova
