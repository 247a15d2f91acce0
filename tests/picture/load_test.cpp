// The loaders by file name: loose files and archive entries, and LoadPicture's order of decoders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image_tools.h"
#include "picture/picture.h"
#include "vfs/archive.h"
#include "vfs/archive_writer.h"

namespace kova {
namespace {

using testimg::Bytes;

// A working folder of its own, with the data archive closed before and after.
class LoadTest : public ::testing::Test {
 protected:
  // The old folder must be saved before the change. Afterwards the tests can use bare relative
  // names, and with the archive reset no entry from an earlier test can answer a lookup.
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = testimg::ScratchDir();
    std::filesystem::current_path(dir_);
    ResetDataArchive();
  }
  // Going back to the old folder keeps the process from standing in a scratch folder that a later
  // ScratchDir call may delete.
  void TearDown() override {
    ResetDataArchive();
    std::filesystem::current_path(old_);
  }
  // Encodes a pattern with ImageMagick into `name` in the working folder; its bytes.
  // `format` forces the file format whatever the name's extension says.
  Bytes Make(const std::string& name, int w, int h, bool alpha, const std::string& options,
             const std::string& format = "") {
    // The counter gives each call its own source file, so several pictures can be made in one
    // test.
    const std::string pam = dir_ + "/src-" + std::to_string(counter_++) + ".pam";
    testimg::WritePam(pam, w, h, testimg::Pattern(w, h, 3, alpha), alpha);
    // The format goes directly in front of the output path, as in 'png:/dir/name.bmp', which
    // ImageMagick reads as an explicit format. When it is empty, the extension decides. A failed
    // conversion is reported but does not stop the test.
    EXPECT_TRUE(testimg::Run("convert '" + pam + "' " + options + " '" + format + dir_ + "/" + name + "'"))
        << name;
    return testimg::ReadFile(dir_ + "/" + name);
  }
  std::string dir_;
  std::filesystem::path old_;
  int counter_ = 0;
};

// Takes over a decoder's buffer: the pixels are copied out and the buffer is freed, so p must not
// be null and must not be used afterwards.
std::vector<uint32_t> Pixels(uint32_t* p, int w, int h) {
  std::vector<uint32_t> v(p, p + static_cast<size_t>(w) * h);
  FreePixels(p);
  return v;
}

// The memory decoders' results, to compare the file loaders with.
std::vector<uint32_t> FromPng(const Bytes& b) {
  // A failed decode gives an empty vector. The tests check the file loader's pointer first, so two
  // failures cannot pass as equal pictures.
  int w = 0, h = 0;
  uint32_t* p = DecodePng(b.data(), b.size(), &w, &h);
  return p ? Pixels(p, w, h) : std::vector<uint32_t>{};
}
std::vector<uint32_t> FromJpeg(const Bytes& b, int bottomUp) {
  int w = 0, h = 0;
  uint32_t* p = DecodeJpeg(b.data(), b.size(), &w, &h, bottomUp);
  return p ? Pixels(p, w, h) : std::vector<uint32_t>{};
}
std::vector<uint32_t> FromBmp(const Bytes& b) {
  int w = 0, h = 0;
  uint32_t* p = DecodeBmp(b.data(), b.size(), &w, &h);
  return p ? Pixels(p, w, h) : std::vector<uint32_t>{};
}

// A 3 x 2 bitmap, rows padded by 3 bytes: bottom row first in the file.
Bytes Bmp3x2() {
  // The 54 bytes are the 14-byte file header and the 40-byte info header. Width, height, planes
  // and bits per pixel are little-endian, so setting the low byte is enough; the fields not set
  // here stay 0, including the header size at offset 14.
  Bytes b(54, 0);
  b[0] = 'B', b[1] = 'M', b[18] = 3, b[22] = 2, b[26] = 1, b[28] = 24;
  // Three pixels of 3 bytes make 9, rounded up to 12 as BMP rows must be multiples of 4. A reader
  // that took the padding for pixels would show 0xEE in the result.
  const uint8_t rows[2][12] = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE},
                               {11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE}};
  for (const auto& r : rows) b.insert(b.end(), r, r + 12);
  return b;
}

TEST_F(LoadTest, LoadPictureTriesEveryDecoderWhateverTheName) {
  testimg::WriteFile("tiny.bmp", Bmp3x2());
  // The "png:" prefix overrides the .bmp extension; the check below confirms it by the 'P' in the
  // second byte of the PNG signature.
  const Bytes png = Make("really-a-png.bmp", 7, 5, true, "-define png:color-type=6", "png:");
  ASSERT_EQ(png[1], 'P');
  const Bytes jpg = Make("made.jpg", 9, 4, false, "-quality 90");
  testimg::WriteFile("really-a-jpeg.png", jpg);
  testimg::WriteFile("notes.txt", {'H', 'e', 'l', 'l', 'o', '\n'});
  // Begins with the BMP signature but is far shorter than the headers, so a decoder that looked at
  // two bytes alone would be fooled.
  testimg::WriteFile("BMnotes.txt", {'B', 'M', ' ', 'i', 's', ' ', 't', 'e', 'x', 't'});
  testimg::WriteFile("empty.jpg", {});

  Picture bmp = LoadPicture("tiny.bmp");
  ASSERT_TRUE(bmp.pixels);
  EXPECT_EQ(bmp.width, 3);
  EXPECT_EQ(bmp.height, 2);
  // The second stored row comes out on top. Its first pixel is stored blue, green, red as 11, 12,
  // 13 and becomes 0x0D0C0B, with the top byte 0.
  const std::vector<uint32_t> want = {0x0D0C0B, 0x100F0E, 0x131211, 0x030201, 0x060504, 0x090807};
  EXPECT_EQ(std::vector<uint32_t>(bmp.pixels, bmp.pixels + 6), want);
  FreePicture(bmp);
  EXPECT_EQ(bmp.pixels, nullptr);

  // Capturing starts right before the load and ends right after it, so output from making the
  // fixtures is not counted.
  testing::internal::CaptureStderr();
  Picture p = LoadPicture("REALLY-A-PNG.BMP");  // loose names match without regard to case
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "trying the JPEG decoder first is silent";
  ASSERT_TRUE(p.pixels) << "a PNG named .bmp still decodes";
  // 35 is the 7 x 5 picture; the memory decoder gets the same bytes and must agree pixel for
  // pixel.
  EXPECT_EQ(std::vector<uint32_t>(p.pixels, p.pixels + 35), FromPng(png));
  FreePicture(p);

  p = LoadPicture("really-a-jpeg.png");
  ASSERT_TRUE(p.pixels) << "a JPEG named .png decodes as JPEG";
  EXPECT_EQ(std::vector<uint32_t>(p.pixels, p.pixels + 36), FromJpeg(jpg, 0));
  FreePicture(p);

  // Plain text, text with a BMP signature, no bytes at all, no file, and no folder either: all
  // must give null pixels and width 0.
  for (const char* name : {"notes.txt", "BMnotes.txt", "empty.jpg", "missing.png", "sub\\missing.jpg"}) {
    const Picture none = LoadPicture(name);
    EXPECT_EQ(none.pixels, nullptr) << name;
    EXPECT_EQ(none.width, 0) << name;
  }
  // The program goes on: the next load works.
  Picture again = LoadPicture("tiny.bmp");
  EXPECT_TRUE(again.pixels);
  FreePicture(again);
}

TEST_F(LoadTest, PictureProblemNamesWhatTheFileIs) {
  // These three hold another format under a .png name, so the answer has to come from the content
  // and not from the extension.
  Make("gif.png", 8, 8, false, "", "gif:");
  Make("tiff.png", 8, 8, false, "", "tiff:");
  Make("webp.png", 8, 8, false, "", "webp:");
  const Bytes png = Make("good.png", 8, 8, false, "-define png:color-type=2");
  // Half of the file keeps the PNG signature, so it is still recognised as a PNG although its data
  // breaks off.
  testimg::WriteFile("cut.png", Bytes(png.begin(), png.begin() + static_cast<long>(png.size()) / 2));
  Bytes bmp = Bmp3x2();
  // Fills in the info header size, which Bmp3x2 leaves at 0. It is set before the copies are made,
  // so all three bitmaps have it and the two bad ones differ from the good one in a single field.
  bmp[14] = 40;
  Bytes jpegInside = bmp, twoBits = bmp;
  // Offset 30 is the compression field, where 4 means an embedded JPEG; offset 28, changed next,
  // is the bits per pixel.
  jpegInside[30] = 4;
  twoBits[28] = 2;
  testimg::WriteFile("jpeg-inside.bmp", jpegInside);
  testimg::WriteFile("two-bits.bmp", twoBits);
  testimg::WriteFile("notes.txt", {'H', 'e', 'l', 'l', 'o', '\n'});
  testimg::WriteFile("empty.jpg", {});
  testimg::WriteFile("fine.bmp", bmp);
  struct Case {
    const char* name;
    const char* problem;
  };
  const Case cases[] = {
      {"gif.png", "GIF"},
      {"tiff.png", "TIFF"},
      {"webp.png", "WebP"},
      {"cut.png", "damaged PNG: "},
      {"jpeg-inside.bmp", "BMP holding a JPEG"},
      {"two-bits.bmp", "BMP of 2 bits a pixel"},
      {"notes.txt", "not a BMP, JPEG or PNG"},
      {"empty.jpg", "an empty file"},
      {"missing.png", ""},
      {"fine.bmp", ""},
  };
  for (const Case& c : cases) {
    const Picture p = LoadPicture(c.name);
    EXPECT_EQ(p.pixels != nullptr, std::string(c.name) == "fine.bmp") << c.name;
    // FreePicture changes its argument, and p is const, so a copy is handed over. In the failing
    // cases its pixels are null.
    Picture copy = p;
    FreePicture(copy);
    const std::string problem = PictureProblem(c.name);
    // The expected text is compared as a prefix, which leaves the detail after "damaged PNG: "
    // open.
    EXPECT_EQ(problem.substr(0, std::strlen(c.problem)), c.problem) << c.name << ": " << problem;
    // An empty prefix matches anything, so the cases without a problem need this exact check too.
    if (c.problem[0] == 0) EXPECT_EQ(problem, "") << c.name;
  }
}

TEST_F(LoadTest, EachLoaderReadsItsFormatFromLooseFilesAndArchiveEntries) {
  const Bytes png = Make("a.png", 11, 6, false, "-define png:color-type=2");
  const Bytes jpg = Make("a.jpg", 13, 7, false, "-quality 85");
  const Bytes bmp = Bmp3x2();
  std::vector<unsigned char> archive;
  std::string error;
  // Dropping 20 bytes from the PNG removes the 12-byte IEND chunk and 8 bytes of the chunk before
  // it.
  ASSERT_TRUE(BuildArchive({{"pics\\in.png", png},
                            {"in.jpg", jpg},
                            {"in.bmp", bmp},
                            {"cut.png", Bytes(png.begin(), png.begin() + png.size() - 20)}},
                           &archive, &error))
      << error;
  testimg::WriteFile("kova.dat", archive);
  OpenDataArchive("kova.dat");
  ASSERT_TRUE(DataArchiveAvailable());

  int w = 0, h = 0;
  // The first name is a loose file; the second exists as an archive entry alone, since no "pics"
  // folder is made.
  for (const char* name : {"a.png", "pics\\in.png"}) {
    uint32_t* ours = LoadPng(name, &w, &h);
    ASSERT_TRUE(ours) << name;
    EXPECT_EQ(w, 11);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(Pixels(ours, w, h), FromPng(png)) << name;
  }
  // A loose file, an entry by its own name, and the same entry with "data\" in front. The archive
  // holds no entry spelled that way, so the prefix must not hinder the lookup.
  for (const char* name : {"a.jpg", "in.jpg", "data\\in.jpg"}) {
    for (int bottomUp : {0, 1}) {
      uint32_t* ours = LoadJpeg(name, &w, &h, bottomUp);
      ASSERT_TRUE(ours) << name;
      // Both row orders are compared with the memory decoder given the same flag. Pixels also
      // frees the loader's buffer on each round.
      EXPECT_EQ(Pixels(ours, w, h), FromJpeg(jpg, bottomUp)) << name << " bottom-up " << bottomUp;
    }
  }
  uint32_t* b = LoadBmp("in.bmp", &w, &h);
  ASSERT_TRUE(b);
  EXPECT_EQ(Pixels(b, w, h), FromBmp(bmp));

  // Wrong decoder, damaged entry, missing file: null, nothing left open.
  EXPECT_EQ(LoadBmp("a.png", &w, &h), nullptr);
  // The BMP and JPEG in this and the next check are archive entries, so a wrong format is refused
  // there as well as for the loose PNG above.
  EXPECT_EQ(LoadJpeg("in.bmp", &w, &h, 0), nullptr);
  EXPECT_EQ(LoadPng("in.jpg", &w, &h), nullptr);
  EXPECT_EQ(LoadPng("cut.png", &w, &h), nullptr);
  EXPECT_EQ(LoadPng("nothing.png", &w, &h), nullptr);
  // A null name has to be answered with null, like a file that does not exist.
  EXPECT_EQ(LoadJpeg(nullptr, &w, &h, 0), nullptr);
}

}  // namespace
}  // namespace kova
