// Files carried inside kovatool for new: the build's stand-in fonts, a short module's score and
// the help article.
#pragma once

namespace kova::tool {

struct CarriedFile {
  const char* name;  // the file name new writes it under
  const unsigned char* begin;
  const unsigned char* end;
};
extern const CarriedFile kCarriedFiles[];  // in the build tree's generated carried.cpp
extern const int kCarriedFileCount;

}  // namespace kova::tool
