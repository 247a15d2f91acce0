// rar_extract ARCHIVE NAME: writes one entry of a RAR archive to stdout (the benchmark's
// whole-process counterpart of unar), with the archive password setting.
#include <cstdio>

#include "vfs/rar/rar.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rar_extract ARCHIVE NAME\n");
    return 2;
  }
  kova::RarData data;
  kova::RarError e;
  {
    const kova::RarPasswordSetting password;
    e = kova::RarExtractArchive(argv[1], argv[2], password.data(), password.size(), &data);
  }
  if (e != kova::RarError::kOk) {
    std::fprintf(stderr, "rar_extract: %s: %s\n", argv[2], kova::RarErrorText(e));
    return 1;
  }
  return std::fwrite(data.bytes.get(), 1, data.size, stdout) == data.size ? 0 : 1;
}
