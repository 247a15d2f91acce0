// kova_fontconv: turns a PC console font (PSF 1 or 2, plain or gzip) of 8 x 14 cells into the
// bitmap font file "dos.fnt": an 8-byte header, then 14 row bytes for each of the codes 0..255,
// bit 7 the leftmost of the six pixels used (bits 7 to 2).
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kRows = 14;

uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool ReadAll(const char* path, std::vector<unsigned char>* out) {
  gzFile f = gzopen(path, "rb");
  if (!f) return false;
  unsigned char buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) {
    out->insert(out->end(), buf, buf + n);
    if (out->size() > (16u << 20)) break;  // no console font is this big
  }
  bool ok = n >= 0 && out->size() <= (16u << 20);
  gzclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kova_fontconv CONSOLEFONT.psf[.gz] dos.fnt\n");
    return 2;
  }
  std::vector<unsigned char> in;
  if (!ReadAll(argv[1], &in)) {
    std::fprintf(stderr, "kova_fontconv: cannot read %s\n", argv[1]);
    return 1;
  }
  size_t glyphsAt = 0, glyphBytes = 0, rowBytes = 1, count = 0, height = 0, width = 0;
  if (in.size() >= 4 && in[0] == 0x36 && in[1] == 0x04) {
    glyphsAt = 4;
    height = glyphBytes = in[3];
    width = 8;
    count = (in[2] & 1) ? 512 : 256;
  } else if (in.size() >= 32 && in[0] == 0x72 && in[1] == 0xB5 && in[2] == 0x4A && in[3] == 0x86) {
    glyphsAt = Le32(&in[8]);
    count = Le32(&in[16]);
    glyphBytes = Le32(&in[20]);
    height = Le32(&in[24]);
    width = Le32(&in[28]);
    rowBytes = (width + 7) / 8;
  } else {
    std::fprintf(stderr, "kova_fontconv: %s is not a PSF console font\n", argv[1]);
    return 1;
  }
  if (height != kRows || width < 6 || width > 8 || count < 256 || glyphBytes < height * rowBytes ||
      glyphsAt + 256 * glyphBytes > in.size()) {
    std::fprintf(stderr, "kova_fontconv: %s: need 256 glyphs of 6 to 8 x 14 pixels (%zux%zu, %zu)\n", argv[1],
                 width, height, count);
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::fprintf(stderr, "kova_fontconv: cannot write %s\n", argv[2]);
    return 1;
  }
  // The header is skipped by the reader; it names the format and the cell size.
  const unsigned char header[8] = {'D', 'O', 'S', 'F', 'N', 'T', 6, kRows};
  bool ok = std::fwrite(header, 1, sizeof header, out) == sizeof header;
  for (int c = 0; c < 256 && ok; ++c) {
    unsigned char rows[kRows];
    // The bytes are kept whole; the reader takes their six left columns (an 8-pixel PC font loses
    // its two right ones, which are mostly the gap to the next cell).
    for (int r = 0; r < kRows; ++r) rows[r] = in[glyphsAt + c * glyphBytes + r * rowBytes];
    ok = std::fwrite(rows, 1, kRows, out) == kRows;
  }
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "kova_fontconv: writing %s failed\n", argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
