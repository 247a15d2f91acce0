// modgen command line: `modgen --test OUT.mod` writes the test piece,
// `modgen SCORE.txt OUT.mod` composes a score (format in score.md).
#include <cstdio>

#include "modgen.h"
#include "platform/platform.h"

// Builds the whole module in memory before opening the output path, so a score or format error
// leaves an existing output file as it was. Exit status is 2 for wrong usage and 1 for a failed
// read, parse, build or write.
int main(int argc, char** argv) {
  using namespace kova::modgen;
  if (argc != 3) {
    std::fprintf(stderr, "usage: modgen --test OUT.mod | modgen SCORE.txt OUT.mod\n");
    return 2;
  }
  Song song;
  std::string error;
  if (std::string(argv[1]) == "--test") {
    song = TestSong();
  } else {
    std::string text;
    if (kova::platform::ReadHostFile(argv[1], kMaxInputBytes, &text) != kova::platform::HostRead::Ok) {
      std::fprintf(stderr, "modgen: cannot read %s\n", argv[1]);
      return 1;
    }
    if (!ParseScore(text, &song, &error)) {
      std::fprintf(stderr, "modgen: %s: %s\n", argv[1], error.c_str());
      return 1;
    }
  }
  std::vector<uint8_t> bytes;
  // A score can parse and still fail here: without an order line it passes ParseScore, but
  // WriteMod rejects the empty order.
  if (!WriteMod(song, &bytes, &error)) {
    std::fprintf(stderr, "modgen: %s\n", error.c_str());
    return 1;
  }
  if (!kova::platform::WriteHostFile(argv[2], bytes.data(), bytes.size(), kova::platform::ToolOutputRules(),
                                     &error)) {
    std::fprintf(stderr, "modgen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
