// Fuzz target of what kovatool pack and unpack read from an author: the first byte picks one of
// .kovaignore (the rest split at the first NUL into the file's text and a path asked about, as a
// file and as a folder), --from-utf8's conversion (the rest as an article), or unpack's entry
// names (the rest as a name). Conversions keep their promises: a converted text is the input's
// code points as bytes, a refused one is left unchanged, and unpack's parts never leave.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../tools/kovatool/pack_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      const size_t cut = rest.find('\0');
      kova::tool::Exclusions ex;
      ex.LoadText(rest.substr(0, cut));
      const std::string path = cut == std::string::npos ? std::string("a/b.png") : rest.substr(cut + 1);
      ex.Reason(path, false);
      ex.Reason(path, true);
      break;
    }
    case 1: {
      std::vector<unsigned char> text(rest.begin(), rest.end());
      const std::vector<unsigned char> before = text;
      std::vector<std::string> outside;
      const bool converted = kova::tool::ConvertFromUtf8(&text, &outside);
      if (!converted && text != before) std::abort();
      if (!outside.empty() && (converted || text != before)) std::abort();
      if (converted && text.size() > before.size()) std::abort();
      break;
    }
    default: {
      const std::string name = rest.substr(0, rest.find('\0'));
      for (const std::string& part : kova::tool::EntryPath(name))
        if (part.empty() || part == "." || part == ".." || part.find_first_of("\\/") != std::string::npos)
          std::abort();
      const std::vector<std::string> parts = kova::tool::EntryPath(name);
      if (!parts.empty() && parts[0].size() >= 2 && std::isalpha(static_cast<unsigned char>(parts[0][0])) &&
          parts[0][1] == ':')
        std::abort();
      break;
    }
  }
  return 0;
}
