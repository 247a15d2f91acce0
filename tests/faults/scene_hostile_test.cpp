// Hostile 3DS scenes: chunk lengths of 0 and below the header size (a walker that trusted them
// would spin on the same chunk), endless runs of empty chunks, lengths past the end, and key
// tracks claiming more keys than the file holds. Each loads or fails quickly, reading nothing
// outside the buffer, and the program reports the scene and ends cleanly. Scenes past the
// reader's bounds are refused; the slowest scene it takes still lets Escape end the outro.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/issue_builder.h"
#include "graphics3d/chunks.h"
#include "graphics3d/reader3ds.h"

namespace kova {
namespace {

void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct Hostile {
  const char* what;
  std::vector<uint8_t> bytes;
};

std::vector<Hostile> HostileScenes() {
  std::vector<Hostile> out;
  // A chunk of length 0 inside the editor, then one of length 5 inside the main chunk.
  for (uint32_t len : {0u, 5u}) {
    ChunkWriter w;
    w.Start();
    size_t at = w.b.size();
    w.Begin(0x4000);
    w.Str("obj");
    w.End();
    Put32(&w.b, at + 2, len);
    w.End();
    w.End();
    out.push_back({len == 0 ? "object chunk of length 0" : "object chunk of length 5", w.b});
  }
  // The main chunk's own length 0 with an editor of length 0.
  {
    std::vector<uint8_t> b = {'M', 'M', 0, 0, 0, 0, 0x3D, 0x3D, 0, 0, 0, 0};
    b.resize(64, 0);
    out.push_back({"main and editor of length 0", b});
  }
  // 200000 empty chunks of 6 bytes in the editor: the walk must stay linear.
  {
    ChunkWriter w;
    w.Start();
    for (int i = 0; i < 200000; ++i) {
      w.Begin(0x4000);
      w.End();
    }
    w.End();
    w.End();
    out.push_back({"200000 empty object chunks", w.b});
  }
  // A mesh whose vertex list claims 65535 vertices and whose length reaches past the file.
  {
    ChunkWriter w;
    w.Start();
    w.Begin(0x4000);
    w.Str("m");
    w.Begin(0x4100);
    size_t mesh = w.b.size() - 6;
    w.Begin(0x4110);
    w.U16(0xFFFF);
    w.F(1);
    w.End();
    w.End();
    Put32(&w.b, mesh + 2, 0x7FFFFFFF);
    w.End();
    w.End();
    w.End();
    out.push_back({"mesh past the end, 65535 vertices claimed", w.b});
  }
  // A key-frame node whose position track claims 0x7FFFFFFF keys.
  {
    ChunkWriter w;
    w.Start();
    w.End();
    w.Begin(0xB000);
    w.Begin(0xB002);
    w.Begin(0xB010);
    w.Str("m");
    w.U16(0);
    w.U16(0);
    w.U16(0xFFFF);
    w.End();
    w.Begin(0xB020);
    for (int i = 0; i < 5; ++i) w.U16(0);
    w.U32(0x7FFFFFFF);
    w.End();
    w.End();
    w.End();
    w.End();
    out.push_back({"position track claiming 2^31 - 1 keys", w.b});
  }
  return out;
}

TEST(HostileScene, LoopingAndOversizedChunksEndQuicklyWithoutReadingOutside) {
  for (const Hostile& h : HostileScenes()) {
    // An exact-size copy, so AddressSanitizer sees any read past the end.
    std::vector<uint8_t> bytes = h.bytes;
    auto start = std::chrono::steady_clock::now();
    Reader3DS r;
    if (r.load3ds(bytes.data(), bytes.size(), "hostile.3ds"))
      for (float t : {0.0f, 1.5f, 1000.0f}) r.SetFrame(t);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0) << h.what;
  }
}

// The same scenes as the issue's 3D outro: the program says what went wrong with the scene (or
// loads what is there) and ends cleanly.
TEST(HostileScene, AsTheOutroSceneTheProgramEndsCleanly) {
  for (const Hostile& h : HostileScenes()) {
    e2e::TestIssue issue;
    issue.config = "!splash file splash.jpg\n!splash pause 0\n!outro 3ds hostile.3ds\ntopic a A\n";
    issue.Build();
    issue.Write("hostile.3ds", std::string(h.bytes.begin(), h.bytes.end()));
    e2e::RunOptions run = issue.Run("2000 close\n");
    run.timeoutSeconds = 60;
    e2e::RunResult r = e2e::RunProgram(run);
    EXPECT_FALSE(r.timedOut) << h.what;
    const std::string messages = e2e::Messages(r.err);
    EXPECT_EQ(r.exitCode, messages.empty() ? 0 : 1) << h.what << "\n" << r.err;
    EXPECT_TRUE(messages.empty() || messages.find("KOVA error: EXCEPTION: '- ") == 0) << h.what << "\n"
                                                                                      << messages;
  }
}

// A scene of `meshes` meshes of `faces` faces each over one big triangle (a screen-filling
// one 300 units in front of the camera), and a camera. With `hiddenFrames`, the mesh stays far
// behind the camera until that frame and comes into view one frame later, in a keyframer
// segment of `frames` frames.
std::string BigScene(int meshes, int faces, int hiddenFrames = 0, int frames = 0) {
  ChunkWriter w;
  w.Start();
  std::vector<uint16_t> corners;
  for (int i = 0; i < faces; ++i) corners.insert(corners.end(), {0, 1, 2});
  for (int m = 0; m < meshes; ++m)
    w.Mesh("m" + std::to_string(m), {-500, 0, -500, 500, 0, -500, 0, 0, 500}, corners);
  w.Begin(0x4000);
  w.Str("cam");
  w.Begin(0x4700);
  for (float x : {0.0f, -300.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 50.0f}) w.F(x);
  w.End();
  w.End();
  w.End();  // editor
  if (hiddenFrames > 0) {
    w.Begin(0xB000);
    w.Begin(0xB008);
    w.U32(0);
    w.U32(static_cast<uint32_t>(frames));
    w.End();
    w.Begin(0xB002);
    w.NodeHeader("m0");
    w.Begin(0xB020);
    w.TrackStart(3);
    const struct {
      int frame;
      float y;
    } keys[] = {{0, -50000}, {hiddenFrames, -50000}, {hiddenFrames + 1, 0}};
    for (const auto& k : keys) {
      w.U32(static_cast<uint32_t>(k.frame));
      w.U16(0);
      w.F(0);
      w.F(k.y);
      w.F(0);
    }
    w.End();
    w.End();
    w.End();
  }
  w.End();  // main
  return std::string(w.b.begin(), w.b.end());
}

// Scenes past the reader's bounds (the 5.2 MB scene of ten meshes of 65,535 faces, and one of
// 80,000 faces in 640 KB) are refused at start-up with the message of a scene that does not
// load, at once.
TEST(HostileScene, ScenesPastTheBoundsAreRefusedAtStartUp) {
  const struct {
    const char* what;
    int meshes, faces;
  } cases[] = {{"ten meshes of 65535 faces", 10, 65535}, {"two meshes of 40000 faces", 2, 40000}};
  for (const auto& c : cases) {
    e2e::TestIssue issue;
    issue.config = "!splash file splash.jpg\n!splash pause 0\n!outro 3ds big.3ds\ntopic a A\n";
    issue.Build();
    issue.Write("big.3ds", BigScene(c.meshes, c.faces));
    e2e::RunOptions run = issue.Run("20000 close\n");
    run.timeoutSeconds = 60;
    auto start = std::chrono::steady_clock::now();
    e2e::RunResult r = e2e::RunProgram(run);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(r.timedOut) << c.what;
    EXPECT_EQ(e2e::Messages(r.err), "KOVA error: EXCEPTION: '- load3ds failed!'\n\n") << c.what;
    EXPECT_LT(seconds, 15.0) << c.what;
  }
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The largest scene the reader takes, each of its 65,535 faces filling the band: a frame takes
// many seconds to draw. On the SDL backend with the real clock, Escape during such a frame
// ends the outro, and the program, within about a second (the fade's length).
TEST(HostileScene, TheOutroOfTheSlowestSceneEndsWithinASecondOfEscape) {
  e2e::XServer x(1024, 768, 24);
  ASSERT_TRUE(x.Running()) << "Xvfb did not start";
  e2e::TestIssue issue;
  issue.config =
      "!splash file splash.jpg\n!splash pause 0\n!outro pic outro.jpg\n!outro pause 0\n!outro fade 0\n"
      "!outro 3ds slow.3ds\n!outro border 60\n!outro back 0x000040\ntopic news The News\nnews one.aua "
      "First\n";
  issue.Build();
  // Out of sight for the first second (30 frames), then in front of the camera.
  issue.Write("slow.3ds", BigScene(1, kMax3dsFaces, 30, 30000));
  e2e::RunOptions o = issue.Run("");
  o.headless = false;
  o.env["DISPLAY"] = x.Display();
  e2e::Child kova(o);
  ASSERT_TRUE(kova.Started());
  unsigned long main = x.FindWindow("KOVA", 30);
  ASSERT_NE(main, 0u) << kova.Err();
  const std::string shot = issue.Path("shot.png");
  auto pixel = [&](int px, int py) {
    x.Xdo({"import", "-window", std::to_string(main), "png:" + shot});
    e2e::Image image;
    return e2e::ReadPng(shot, &image) && px < image.width && py < image.height ? image.At(px, py)
                                                                               : 0xDEADBEEFu;
  };
  auto waitFor = [&](auto check, int seconds) {
    for (int64_t end = NowMs() + seconds * 1000; NowMs() < end; usleep(100000))
      if (check()) return true;
    return false;
  };
  ASSERT_TRUE(waitFor([&] { return pixel(10, 450) == e2e::kHelp1; }, 30)) << "the menu";
  usleep(500000);
  x.Xdo({"xdotool", "windowfocus", "--sync", std::to_string(main)});
  x.Xdo({"xdotool", "key", "Escape"});
  // The 3D outro's first frames: the black bar over the band's background.
  ASSERT_TRUE(waitFor([&] { return pixel(10, 10) == 0 && pixel(10, 240) == 0x000040; }, 30))
      << "the 3D outro";
  // From the second second on every frame draws 65,535 screen-filling faces.
  usleep(2500000);
  const int64_t escape = NowMs();
  x.Xdo({"xdotool", "key", "Escape"});
  EXPECT_EQ(kova.Wait(20), 0) << kova.Err();
  const int64_t ended = NowMs() - escape;
  // The fade lasts a second; the rest is room for a loaded machine (before, the frame being
  // drawn had to end first: 20 s and more).
  std::printf("the program ended %lld ms after Escape\n", static_cast<long long>(ended));
  EXPECT_LT(ended, 3000);
}

}  // namespace
}  // namespace kova
