// Hostile 3DS scenes: chunk lengths of 0 and below the header size (a walker that trusted them
// would spin on the same chunk), endless runs of empty chunks, lengths past the end, and key
// tracks claiming more keys than the file holds. Each loads or fails quickly, reading nothing
// outside the buffer, and the program reports the scene and ends cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/issue_builder.h"
#include "graphics3d/reader3ds.h"
#include "outro3d/chunks.h"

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
    EXPECT_TRUE(messages.empty() || messages.find("KOVA error: EXCEPTION: '- ") == 0) << h.what << "\n" << messages;
  }
}

}  // namespace
}  // namespace kova
