// Engine core: construction, error reporter and log, texture table, matrices, cameras, blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics3d/engine.h"
#include "graphics3d/scene.h"

namespace kova {
namespace {

// Returns the newest line of the engine's log without its CR LF. For "10: a\r\n99: odd\r\n" (16
// characters) end is 14, the search finds the earlier CR LF at 5, so start is 7 and the result is
// "99: odd". An empty log gives "".
std::string LastLogLine() {
  std::string log = tz3DGetErrorLog();
  if (log.size() < 2) return "";
  size_t end = log.size() - 2;  // before the final CR LF
  // Searching back from end - 1 skips the terminator at end itself, which would otherwise be found
  // first and leave nothing between start and end.
  size_t start = log.rfind("\r\n", end - 1);
  start = start == std::string::npos ? 0 : start + 2;
  return log.substr(start, end - start);
}

// The message part of the last log line ("%i: %s | message").
std::string LastMessage() {
  std::string line = LastLogLine();
  size_t bar = line.find(" | ");
  // Splits at the first bar, so a message holding " | " itself comes back whole. A line without a
  // bar gives "".
  return bar == std::string::npos ? "" : line.substr(bar + 3);
}

// Gives each test a fresh 640 x 480 engine and clears the global state before and after it,
// because the error code and log belong to no single engine. Textures made from tex keep using its
// memory, and tex, declared last, is destroyed before the engine member, so TearDown drops the
// engine while tex still exists.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the construction: an error left by an earlier test would fail the assertion
    // below.
    ResetGraphics3d();
    engine = std::make_unique<tz3Dsoftware>(640, 480, 1);
    ASSERT_EQ(tz3DGetLastError(), 0) << tz3DGetErrorLog();
  }
  void TearDown() override {
    engine.reset();
    ResetGraphics3d();
  }
  std::unique_ptr<tz3Dsoftware> engine;
  // 65,536 grey texels, enough for the largest texture the tests accept, 256 x 128.
  std::vector<uint32_t> tex = std::vector<uint32_t>(256 * 256, 0x00808080);
};

// The constructor reports bad sizes through the error code and leaves an object whose calls fail
// with their own messages. Width 1 is odd as well as too small, and the expected message shows
// that the size check wins.
TEST(EngineConstruction, OddOrTinySizeLeavesEngineUninitialised) {
  struct Case {
    int w, h;
    const char* message;
  };
  const Case cases[] = {
      {320, 239, "odd screen dimension in tz3D::tz3D (320 x 239)"},
      {1, 480, "illegal screen width/height in tz3D::tz3D"},
  };
  for (const Case& c : cases) {
    // The code would still be 10 from the previous round, and the check after the construction
    // would prove nothing.
    tz3DResetErrors();
    tz3Dsoftware e(c.w, c.h, 1);
    EXPECT_EQ(tz3DGetLastError(), 10);
    EXPECT_EQ(LastMessage(), c.message);
    EXPECT_FALSE(e.IsInitialized());
    // Even this query logs an error on an uninitialised engine, besides returning 0.
    EXPECT_EQ(e.IsRendering(), 0);
    EXPECT_EQ(LastMessage(), "illegal call to tz3D::IsRendering, tz3D not initialized");
    std::vector<uint32_t> screen(640 * 480);
    EXPECT_EQ(e.StartRender(screen.data(), screen.data(), 64, 64), 0);
    EXPECT_EQ(LastMessage(), "illegal call to StartRender, tz3Dsoftware not initialized");
    uint32_t t[4];
    EXPECT_EQ(e.DirectNewTexture("x", t, 2, 2, 0), 0);
    EXPECT_EQ(LastMessage(), "illegal call to DirectNewTexture, tz3Dsoftware not initialized");
    EXPECT_EQ(e.StartRenderColorBack(screen.data(), 0, 64, 64), 0);
    EXPECT_EQ(LastMessage(), "illegal call too StartRenderColorBack, tz3Dsoftware not initialized");
  }
  tz3DResetErrors();
}

TEST(EngineConstruction, NoPackedArithmeticIsReported) {
  tz3DResetErrors();
  // 0 makes the engine believe the processor lacks packed arithmetic. The setting is global, so it
  // goes back to -1, real detection, before the last check here and before other tests build
  // engines.
  tz3DsoftCpuOverride = 0;
  {
    tz3Dsoftware e(64, 64, 1);
    EXPECT_FALSE(e.IsInitialized());
  }
  tz3DsoftCpuOverride = -1;
  // The engine is already destroyed here; the code and the log outlive it.
  EXPECT_EQ(tz3DGetLastError(), 8);
  EXPECT_NE(std::string(tz3DGetErrorLog()).find("8: operation not supported | No MMX support found!\r\n"),
            std::string::npos);
  tz3DResetErrors();
  EXPECT_TRUE(tz3DsoftHasPackedArithmetic());  // the processor running this test has it
}

// The constructor puts its own texture in slot 0, so handles given to callers start at 1 and 0 is
// free to mean failure.
TEST_F(EngineTest, BuiltinTextureIsHandleZero) {
  const TextureSlot* s = engine->Slot(0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, "$$dummy$$");
  EXPECT_EQ(s->width, 64);
  EXPECT_EQ(s->height, 64);
  EXPECT_EQ(engine->TextureCount(), 1);
  // Values of the light map formula at a few texels (row, column).
  std::vector<uint32_t> t(64 * 64);
  MakeBuiltinTexture(t.data());
  EXPECT_EQ(std::memcmp(t.data(), s->pixels, t.size() * 4), 0);
  // Row 58, column 18 is the centre of the second highlight: b = 1, B = 256 -> G saturates.
  EXPECT_EQ((t[58 * 64 + 18] >> 8) & 255, 255u);
  EXPECT_EQ(engine->DirectDelTexture(0), 0);
  EXPECT_EQ(LastMessage(), "bad argument in tz3D::DirectDelTexture");
  // The refused deletion left an error code, and with one pending DirectNewTexture returns 0 even
  // when it fills a slot.
  tz3DResetErrors();
  EXPECT_EQ(engine->DirectNewTexture("first", tex.data(), 256, 128, 0), 1);
}

// Walks both sides of the limits: names of 31 and 32 characters, widths of 1024 and 2048, 1 and 2.
// 96 lies within the range but is not a power of two and has its own message, so the exact text
// tells which check fired.
TEST_F(EngineTest, NewTextureChecks) {
  struct Case {
    const char* name;
    int w, h;
    int ok;
    const char* message;
  };
  // The table below stores c_str() pointers into these strings, so they have to be named variables
  // that live as long as it does.
  const std::string n31(31, 'a'), n32(32, 'b');
  const Case cases[] = {
      {n31.c_str(), 256, 128, 1, ""},
      {n32.c_str(), 64, 64, 0, "texture name too long in tz3D::DirectNewTexture"},
      {"", 64, 64, 1, ""},
      {"npot", 96, 64, 0, "illegal texture width/height in tz3D::NewTexture"},
      {"wide", 2048, 2, 0, "illegal texture width/height in tz3D::DirectNewTexture"},
      {"tiny", 1, 2, 0, "illegal texture width/height in tz3D::DirectNewTexture"},
      {"edge", 1024, 2, 1, ""},
  };
  for (const Case& c : cases) {
    // Without this the empty name would return 0 because of the error from the 32-character name
    // before it.
    tz3DResetErrors();
    int t = engine->DirectNewTexture(c.name, tex.data(), c.w, c.h, 0);
    if (c.ok) {
      EXPECT_GT(t, 0) << c.name;
      EXPECT_EQ(tz3DGetLastError(), 0);
      EXPECT_EQ(engine->Slot(t)->format, TEXFORMAT_STANDARD);
    } else {
      EXPECT_EQ(t, 0) << c.name;
      EXPECT_EQ(LastMessage(), c.message);
    }
  }
  tz3DResetErrors();
  EXPECT_EQ(engine->DirectNewTexture("buf", nullptr, 64, 64, 0), 0);
  EXPECT_EQ(LastMessage(), "buffer null in tz3D::DirectNewTexture");
  EXPECT_EQ(tz3DGetLastError(), 12);
}

// A return of 0 does not prove that nothing was stored: with an older error pending the slot is
// filled and counted, yet the caller gets no handle.
TEST_F(EngineTest, StickyErrorMakesNewTextureReturnZeroButFillsTheSlot) {
  float m[16];
  engine->CreateAxisRotMatrix(m, 0.5f, 3);  // an unrelated error
  // No slot has been freed, so the count is also the index of the next slot: 1 here, after the
  // built-in texture.
  int before = engine->TextureCount();
  EXPECT_EQ(engine->DirectNewTexture("late", tex.data(), 64, 64, 2), 0);
  EXPECT_EQ(engine->TextureCount(), before + 1);
  EXPECT_STREQ(engine->Slot(before)->name, "late");
  EXPECT_EQ(engine->Slot(before)->format, TEXFORMAT_ALPHA);
}

// The built-in texture takes one of the 64 slots. At i = 62 handle 63 fills the last one, and at i
// = 63 handle 64 forces the table to 128.
TEST_F(EngineTest, CapacityDoublesAt65TexturesAndHandlesStay) {
  std::vector<int> handles;
  for (int i = 0; i < 64; ++i) {
    // The name is a temporary that dies with this statement, so the name check in the next loop
    // holds only if the engine keeps its own copy.
    handles.push_back(engine->DirectNewTexture(("t" + std::to_string(i)).c_str(), tex.data(), 16, 16, 0));
    EXPECT_EQ(engine->TextureCapacity(), i < 63 ? 64 : 128) << i;
  }
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(handles[i], i + 1);
    EXPECT_STREQ(engine->Slot(handles[i])->name, ("t" + std::to_string(i)).c_str());
  }
  // A freed slot is reused before the table grows.
  EXPECT_EQ(engine->DirectDelTexture(10), 1);
  EXPECT_EQ(engine->DirectDelTexture(10), 0);
  EXPECT_EQ(LastMessage(), "texture already NULL in tz3D::DirectDelTexture");
  tz3DResetErrors();
  // 10 rather than 65, the next handle past those in use.
  EXPECT_EQ(engine->DirectNewTexture("again", tex.data(), 16, 16, 0), 10);
}

TEST_F(EngineTest, TextureTableMessages) {
  int t = engine->DirectNewTexture("a", tex.data(), 64, 64, 0);
  std::vector<uint32_t> part(4 * 4, 0x123456);
  struct Case {
    int ok;
    const char* message;
  };
  // The call has already run when its result arrives here, so the last log line is the one it
  // wrote.
  auto run = [&](int result, const Case& c) {
    EXPECT_EQ(result != 0, c.ok != 0) << c.message;
    if (!c.ok) {
      EXPECT_EQ(LastMessage(), c.message);
    }
  };
  run(engine->DirectReloadTexture(5, tex.data()), {0, "bad argument in tz3D::DirectReloadTexture"});
  // 61 + 4 = 65 passes the width of 64 by one; 60 + 4 = 64, used further down, just fits.
  run(engine->DirectReloadTexturePart(t, part.data(), 61, 0, 4, 4),
      {0, "illegal coordinates in tz3D::DirectReloadTexturePart"});
  run(engine->DirectReloadTexturePart(t, part.data(), -1, 0, 4, 4),
      {0, "illegal coordinates in tz3D::DirectReloadTexturePart"});
  run(engine->DirectReloadTexturePart(9, part.data(), 0, 0, 4, 4),
      {0, "bad argument in tz3D::DirectReloadTexturePart"});
  int w = 0, h = 0;
  run(engine->DirectGetTextureDim(7, &w, &h), {0, "bad argument in tz3D::DirectGetTextureDim"});
  run(engine->DirectSetHotRegion(7, 0, 0, 1, 1),
      {0, "bad argument in tz3D::DirectSetHotRegion (t=7, n_tex=2)"});
  // After those errors the part copy is refused (the code is sticky) ...
  EXPECT_EQ(engine->DirectReloadTexturePart(t, part.data(), 60, 60, 4, 4), 0);
  EXPECT_EQ(tex[60 * 64 + 60], 0x00808080u);
  // ... and done once the code is clear.
  tz3DResetErrors();
  EXPECT_EQ(engine->DirectReloadTexturePart(t, part.data(), 60, 60, 4, 4), 1);
  // The part covers rows and columns 60 to 63. The new texels appear in tex itself, with a row
  // stride of 64, the texture's width; row 59 stays grey.
  EXPECT_EQ(tex[60 * 64 + 60], 0x123456u);
  EXPECT_EQ(tex[63 * 64 + 63], 0x123456u);
  EXPECT_EQ(tex[59 * 64 + 60], 0x00808080u);
  EXPECT_EQ(engine->DirectGetTextureDim(t, &w, &h), 1);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 64);
}

// Each line takes over 72 characters (70 x's, CR LF and a prefix), so 20 of them need more than
// 1440 and cannot fit below 1024. The alternating codes show that a dropped line still changes the
// last error.
TEST_F(EngineTest, ErrorLogFillsAndDropsLinesButCodeChanges) {
  const std::string msg(70, 'x');
  size_t lengthBefore = 0;
  int appended = 0;
  for (int i = 0; i < 20; ++i) {
    lengthBefore = std::strlen(tz3DGetErrorLog());
    tz3DError(i % 2 ? 13 : 10, msg.c_str());
    EXPECT_EQ(tz3DGetLastError(), i % 2 ? 13 : 10);
    if (std::strlen(tz3DGetErrorLog()) > lengthBefore) ++appended;
  }
  size_t len = std::strlen(tz3DGetErrorLog());
  EXPECT_LT(len, 1024u);
  EXPECT_GE(len + 70 + 74, 1024u);  // the next line would not fit
  EXPECT_GT(appended, 8);
  EXPECT_LT(appended, 20);
  tz3DResetErrors();
  tz3DError(10, "bad argument in tz3D::DirectDelTexture");
  tz3DError(99, "odd");
  EXPECT_STREQ(tz3DGetErrorLog(),
               "10: illegal parameter | bad argument in tz3D::DirectDelTexture\r\n"
               "99: extended error code | odd\r\n");
  // Code 0 does not replace the pending error, so it cannot be used to clear it.
  tz3DError(0, "zero");
  EXPECT_EQ(tz3DGetLastError(), 99);
}

TEST_F(EngineTest, RenderBlockProtocol) {
  std::vector<uint32_t> screen(640 * 480, 1), source(640 * 480, 0x00ABCDEF);
  EXPECT_EQ(engine->StartRender(screen.data(), source.data(), 640, 480), 1);
  EXPECT_EQ(screen[640 * 480 - 1], 0x00ABCDEFu);
  EXPECT_EQ(engine->StartRender(screen.data(), source.data(), 640, 480), 0);
  EXPECT_EQ(LastMessage(), "illegal call to tz3Dsoftware::StartRender, rendering already started!");
  EXPECT_EQ(engine->IsRendering(), 1);
  // A second engine cannot open a block while this one is open.
  {
    // This engine never opened a block, yet it is refused: the rendering state is shared between
    // engines.
    tz3Dsoftware other(64, 64, 1);
    EXPECT_EQ(other.StartRenderNoBack(screen.data(), 64, 64), 0);
    EXPECT_EQ(LastMessage(), "illegal call to tz3Dsoftware::StartRenderNoBack, rendering already started!");
  }
  EXPECT_EQ(engine->EndRender(), 1);
  EXPECT_EQ(engine->EndRender(), 0);
  EXPECT_EQ(LastMessage(), "illegal call to tz3Dsoftware::EndRender, no rendering started!");
  EXPECT_EQ(engine->EndRenderNoCopy(), 0);

  struct Case {
    int result;
    const char* message;
  };
  // The calls run in order while this table is initialised, before the loop starts. LastMessage()
  // would then see just the final one, so the messages are looked up in the whole log.
  const Case cases[] = {
      {engine->StartRender(screen.data(), source.data(), 642, 480),
       "screen width/height too big in tz3Dsoftware::StartRender"},
      {engine->StartRenderColorBack(screen.data(), 0, 640, 482),
       "screen width/height to big in tz3Dsoftware::StartRenderColorBack"},
      {engine->StartRenderNoBack(screen.data(), 1000, 2),
       "screen width/height too big in tz3Dd3d::StartRenderNoBack"},
      {engine->ContinueRender(screen.data(), source.data(), 1000, 2),
       "screen width/height too big in tz3Dsoftware::ContinueRender"},
      {engine->StartRender(screen.data(), nullptr, 64, 64), "source was null in StartRender"},
      {engine->StartRenderNoBack(nullptr, 64, 64), "screen was null in StartRenderNoBack"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(engine->IsRendering(), 0);
  }
  // The messages in order: each failing call reported its own last line.
  std::string log = tz3DGetErrorLog();
  for (const Case& c : cases) EXPECT_NE(log.find(c.message), std::string::npos) << c.message;
  // The null screen is logged a second time by the lower-level setter.
  EXPECT_NE(log.find("tz3dsoft_screen was null in tz3DsoftSetScreen"), std::string::npos);

  // Opening a block works although errors are pending, unlike the texture calls. 10 x 10 fills
  // pixels 0 to 99 without gaps between rows, and pixel 100 keeps the colour copied by the first
  // StartRender.
  EXPECT_EQ(engine->StartRenderColorBack(screen.data(), 0x00102030, 10, 10), 1);
  EXPECT_EQ(screen[99], 0x00102030u);
  EXPECT_EQ(screen[100], 0x00ABCDEFu);
  EXPECT_EQ(engine->EndRenderNoCopy(), 1);
}

TEST_F(EngineTest, BaseClassMessages) {
  tz3DResetErrors();
  tz3D base(64, 64);  // the base never marks itself initialised
  EXPECT_EQ(base.SetZoom(2), 0);
  EXPECT_EQ(LastMessage(), "illegal call to tz3D::SetZoom, tz3D not initialized");
  EXPECT_EQ(base.RenderModel(nullptr), 0);
  EXPECT_EQ(LastMessage(), "tz3D::RenderModel not implemented!");
  EXPECT_EQ(base.EnableFog(1, 2, 0), 0);
  EXPECT_EQ(LastMessage(), "tz3D::EnableFog not implemented!");
  EXPECT_EQ(base.CreateInternalTriList(nullptr), nullptr);
  EXPECT_EQ(LastMessage(), "CreateInternalTriList not overloaded in tz3D");
  EXPECT_EQ(tz3DGetLastError(), 13);
  EXPECT_NE(base.GetInfoBlock(), nullptr);
}

TEST_F(EngineTest, Matrices) {
  float m[16], id[16];
  engine->CreateIdentityMatrix(id);
  engine->CreateAxisRotMatrix(m, 0.5f, 3);
  // A bad axis still writes a usable result, the identity, instead of leaving m unset.
  EXPECT_EQ(std::memcmp(m, id, sizeof m), 0);
  EXPECT_EQ(LastMessage(), "illegal axis constant in tz3D::CreateAxisRotMatrix");
  tz3DResetErrors();

  // Look-at: the target lands straight ahead at the eye's distance.
  const float eye[3] = {0, 0, -10}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  engine->SetCameraLookAt(eye, target, up);
  float o[3], p[3] = {0, 0, 0};
  engine->Transform(o, p);
  EXPECT_FLOAT_EQ(o[0], 0);
  EXPECT_FLOAT_EQ(o[1], 0);
  EXPECT_FLOAT_EQ(o[2], 10);

  // MulMatrix applies b first: translate then rotate 90 degrees about z.
  float t[16], r[16], tr[16];
  const float v[3] = {1, 0, 0};
  engine->CreateTranslationMatrix(t, v);
  engine->CreateAxisRotMatrix(r, static_cast<float>(M_PI / 2), 2);
  engine->MulMatrix(tr, r, t);
  engine->SetCamMatrix(tr);
  engine->Transform(o, p);  // (0,0,0) -> (1,0,0) -> (0,1,0)
  EXPECT_NEAR(o[0], 0, 1e-6);
  EXPECT_NEAR(o[1], 1, 1e-6);

  // SetCamera translates by -pos first.
  const float pos[3] = {0, 0, -5};
  engine->SetCamera(pos, 0, 0, 0);
  engine->Transform(o, p);
  EXPECT_FLOAT_EQ(o[2], 5);

  // Line rotation: half a turn about the vertical line through (1, 0, 0).
  const float point[3] = {1, 0, 0}, dir[3] = {0, 2, 0};
  // The direction has length 2, so callers need not pass a unit vector. The origin lies 1 to the
  // left of the line and lands 1 to the right, at x = 2.
  engine->CreateLineRotMatrix(m, static_cast<float>(M_PI), point, dir);
  engine->SetCamMatrix(m);
  engine->Transform(o, p);
  EXPECT_NEAR(o[0], 2, 1e-5);
  EXPECT_NEAR(o[1], 0, 1e-5);
  EXPECT_NEAR(o[2], 0, 1e-5);

  // Normal matrix: the combined matrix with unit columns; column lengths keep the scale.
  float s[16];
  engine->CreateScaleMatrix(s, 3);
  engine->SetCamMatrix(id);
  engine->SetWorldMatrix(s);
  EXPECT_FLOAT_EQ(engine->ColumnLengths()[0], 3);
  const float n[3] = {0, 0, 1};
  // With the scale of 3 still in the matrix the normal would come out 3 long.
  engine->TransformNormal(o, n);
  EXPECT_FLOAT_EQ(o[2], 1);

  float zero[3] = {0, 0, 0};
  // A zero vector stays zero; dividing by its length would give NaN.
  engine->NormalizeVector(zero);
  EXPECT_EQ(zero[0], 0);
  float a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, c[3];
  engine->CrossProduct(c, a, b);
  EXPECT_EQ(c[2], 1);
  EXPECT_EQ(engine->DotProduct(a, b), 0);
  // Both calls change their first argument: (1,0,0) + (0,1,0) - (0,0,1) = (1,1,-1).
  engine->AddVector(a, b);
  engine->SubVector(a, c);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[1], 1);
  EXPECT_EQ(a[2], -1);
  // Nothing since the reset near the top has logged an error, the zero vector included.
  EXPECT_EQ(tz3DGetLastError(), 0);
}

}  // namespace
}  // namespace kova
