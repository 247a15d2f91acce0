// Keyframe evaluation: TCB splines, ease, loops, rotation keys, hierarchy and cameras.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "chunks.h"
#include "graphics3d/reader3ds.h"

using namespace kova;

namespace {

Key3DS VKey(int frame, float x, float y, float z) {
  Key3DS k;
  k.frame = frame;
  k.value[1] = x;
  k.value[2] = y;
  k.value[3] = z;
  return k;
}

TEST(KeyTrack, HermiteHitsKeysAndLoops) {
  KeyTrack t;
  t.keys = {VKey(0, 0, 0, 0), VKey(40, 10, 0, 0), VKey(70, 10, 20, 0), VKey(100, 0, 0, 0)};
  t.length = 100;
  SetupTrack(t);
  float out[4];
  for (const Key3DS& k : t.keys) {
    EvaluateTrack(t, static_cast<float>(k.frame), out);
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(out[j], k.value[j], 1e-5f) << k.frame;
  }
  // Before the first key and after the last: the end values.
  EvaluateTrack(t, 150, out);
  EXPECT_FLOAT_EQ(out[1], 0);
  // A looping track of length 100 at frame 250 gives the value at frame 50.
  KeyTrack loop = t;
  loop.loop = 2;
  SetupTrack(loop);
  float at50[4], at250[4];
  EvaluateTrack(loop, 50, at50);
  EvaluateTrack(loop, 250, at250);
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(at250[j], at50[j], 1e-4f);
  // Empty track: zeros.
  KeyTrack empty;
  EvaluateTrack(empty, 10, out);
  for (float v : out) EXPECT_EQ(v, 0);
}

TEST(KeyTrack, TwoKeysAreAStraightHermiteAndEaseSlowsBothEnds) {
  KeyTrack t;
  t.keys = {VKey(0, 0, 0, 0), VKey(100, 100, 0, 0)};
  SetupTrack(t);
  float out[4];
  EvaluateTrack(t, 50, out);
  EXPECT_NEAR(out[1], 50, 1e-4f);
  EvaluateTrack(t, 10, out);
  EXPECT_NEAR(out[1], 10, 1e-3f);  // tangents (y1 - y0) make the curve linear
  KeyTrack eased = t;
  eased.keys[0].easeFrom = 0.5f;
  eased.keys[1].easeTo = 0.5f;
  SetupTrack(eased);
  float e10[4], e50[4];
  EvaluateTrack(eased, 10, e10);
  EvaluateTrack(eased, 50, e50);
  EXPECT_LT(e10[1], 5.0f);         // starts slowly
  EXPECT_NEAR(e50[1], 50, 1e-3f);  // symmetric
  // Ease with s = 1: no rescaling; k = 1.
  EXPECT_FLOAT_EQ(Ease3DS(0.25f, 0.5f, 0.5f), 0.125f);
  EXPECT_FLOAT_EQ(Ease3DS(0.75f, 0.5f, 0.5f), 0.875f);
  EXPECT_FLOAT_EQ(Ease3DS(0.3f, 0, 0), 0.3f);
  // s > 1: both divided by s.
  EXPECT_NEAR(Ease3DS(0.5f, 1, 1), 0.5f, 1e-6f);
  // One side eased only: the ends are still 0 and 1 (not a division by the missing ease).
  const struct {
    float u, a, b, want;
  } ends[] = {{1, 0.3f, 0, 1}, {0, 0.3f, 0, 0}, {1, 0, 0.5f, 1},
              {0, 0, 0.5f, 0}, {1, 1, 0, 1},    {0.999f, 0.3f, 0, 0.9988235f}};
  for (const auto& e : ends)
    EXPECT_NEAR(Ease3DS(e.u, e.a, e.b), e.want, 1e-6f) << e.u << " " << e.a << " " << e.b;
}

// One mesh node with the given rotation keys (relative angle in radians about file axes).
std::vector<uint8_t> RotationFile(const std::vector<std::pair<int, float>>& keys) {
  ChunkWriter w;
  w.Start();
  w.Begin(0x4000);
  w.Str("m");
  w.Begin(0x4100);
  w.Begin(0x4110);
  w.U16(1);
  w.F(1);
  w.F(0);
  w.F(0);
  w.End();
  w.End();
  w.End();
  w.End();  // editor
  w.Begin(0xB000);
  w.Begin(0xB002);
  w.Begin(0xB010);
  w.Str("m");
  w.U16(0);
  w.U16(0);
  w.U16(0xFFFF);
  w.End();
  w.Begin(0xB021);
  w.U16(0);
  for (int i = 0; i < 8; ++i) w.U8(0);
  w.U32(static_cast<uint32_t>(keys.size()));
  for (const auto& k : keys) {
    w.U32(static_cast<uint32_t>(k.first));
    w.U16(0);
    w.F(k.second);
    w.F(0);
    w.F(0);
    w.F(1);  // file z: our y
  }
  w.End();
  w.End();
  w.End();
  w.End();
  return w.b;
}

TEST(KeyTrack, TwoRotationKeysGetAMiddleKeyAndSlerpBetween) {
  const float kHalfPi = 1.5707963f;
  std::vector<uint8_t> b = RotationFile({{0, 0}, {40, kHalfPi}});
  Reader3DS r;
  ASSERT_EQ(r.load3ds(b.data(), b.size(), "x"), 1);
  const KeyTrack& rot = r.meshes[0].rotation;
  ASSERT_EQ(rot.keys.size(), 3u);
  EXPECT_EQ(rot.keys[1].frame, 20);
  EXPECT_NEAR(rot.keys[1].value[0], kHalfPi / 2, 1e-6f);  // a 45 degree turn
  EXPECT_NEAR(rot.keys[2].value[0], kHalfPi, 1e-6f);
  // At the middle key the quaternion is a 45 degree turn (w = cos 22.5).
  EXPECT_NEAR(rot.keys[1].quat[0], std::cos(kHalfPi / 4), 1e-4f);
  float q[4];
  EvaluateRotation(rot, 40, q);
  EXPECT_NEAR(std::fabs(q[0]), std::cos(kHalfPi / 2), 1e-3f);
  EvaluateRotation(rot, 10, q);
  float angle = 2 * std::acos(std::fmin(1.0f, std::fabs(q[0])));
  EXPECT_NEAR(angle, kHalfPi / 4, 0.02f);
  // The vertex (1, 0, 0) turned about y by 90 degrees at frame 40.
  r.SetFrame(40);
  const float* m = r.meshes[0].node;
  EXPECT_NEAR(std::fabs(m[2]), 1, 1e-3f);
  EXPECT_NEAR(m[0], 0, 1e-3f);
}

TEST(KeyTrack, NegativeFrameChangesNothingAndCoincidentCameraKeepsItsView) {
  std::vector<uint8_t> b = RotationFile({{0, 0}, {40, 1.0f}});
  Reader3DS r;
  ASSERT_EQ(r.load3ds(b.data(), b.size(), "x"), 1);
  r.SetFrame(30);
  float before[12];
  std::memcpy(before, r.meshes[0].node, sizeof before);
  r.SetFrame(-5);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(r.meshes[0].node[i], before[i]);

  Reader3DS cams;
  cams.cameras.resize(1);
  cams.cameraCount = 1;
  Camera3DS& c = cams.cameras[0];
  c.position[0] = 0;
  c.target[2] = 10;
  ASSERT_EQ(cams.CameraMatrix(0), 1);
  // Looking along +z: the identity rotation.
  EXPECT_NEAR(c.view[0], 1, 1e-6f);
  EXPECT_NEAR(c.view[8], 1, 1e-6f);
  float kept[12];
  std::memcpy(kept, c.view, sizeof kept);
  c.position[0] = 5;
  c.target[0] = 5.5f;
  c.target[2] = 0.5f;  // within 1 unit
  EXPECT_EQ(cams.CameraMatrix(0), 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(c.view[i], kept[i]);
  // Looking along +x from (0, 0, 0): camera z is world x; the translation is -pos x rows.
  c.position[0] = 1;
  c.position[1] = 2;
  c.position[2] = 3;
  c.target[0] = 11;
  c.target[1] = 2;
  c.target[2] = 3;
  ASSERT_EQ(cams.CameraMatrix(0), 1);
  float z = 11 * c.view[2] + 2 * c.view[5] + 3 * c.view[8] + c.view[11];
  EXPECT_NEAR(z, 10, 1e-4f);
}

}  // namespace
