// Texture managers, triangle lists and models.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "graphics3d/engine.h"
#include "graphics3d/scene.h"

namespace kova {
namespace {

// Checks the engine's bookkeeping of texture managers, triangle lists and models. Each test works
// on a fresh engine from the fixture, makes its objects through it, calls them in both legal and
// illegal order, and compares return values with the newest line of the global error log. That
// line is cut out between the last two line ends, and the text after its " | " is returned, so "8:
// operation not supported | wrong type" gives "wrong type". Render calls need an open render
// block, and what a test leaves registered is left for the engine's destructor.
std::string LastMessage() {
  std::string log = tz3DGetErrorLog();
  if (log.size() < 2) return "";
  size_t end = log.size() - 2;
  size_t start = log.rfind("\r\n", end - 1);
  start = start == std::string::npos ? 0 : start + 2;
  std::string line = log.substr(start, end - start);
  size_t bar = line.find(" | ");
  return bar == std::string::npos ? "" : line.substr(bar + 3);
}

// The error log and the id counters outlive an engine, so they are reset on both sides of a test;
// the literal ids expected below depend on that.
class ObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGraphics3d();
    engine = std::make_unique<tz3Dsoftware>(64, 64, 1);
  }
  void TearDown() override {
    // The engine goes first, because its destructor still destroys leftover managers and lists and
    // may log errors, which the reset then clears.
    engine.reset();
    ResetGraphics3d();
  }
  std::unique_ptr<tz3Dsoftware> engine;
  std::vector<uint32_t> tex = std::vector<uint32_t>(64 * 64, 0x00FF0000);
};

// Names are unique without regard to case, a manager finds and deletes just the textures it made,
// and 0 stands for both "not found" and "refused".
TEST_F(ObjectsTest, ManagerNamesAndOwnership) {
  tzTextureManager* m = engine->CreateTextureManager();
  tzTextureManager* m2 = engine->CreateTextureManager();
  EXPECT_EQ(m->Id(), 42);
  EXPECT_EQ(m2->Id(), 43);
  EXPECT_EQ(m->OwnedLength(), 64);
  int t = m->NewTexture(engine.get(), "Wall", tex.data(), 64, 64, 0);
  // The first handle is 1, since slot 0 is already taken in a new engine. That is also why two
  // textures give n_tex=3 in the message further down.
  EXPECT_EQ(t, 1);
  EXPECT_EQ(m->FindTexture(engine.get(), "wALL"), 1);
  EXPECT_EQ(m2->FindTexture(engine.get(), "Wall"), 0);
  EXPECT_EQ(m->NewTexture(engine.get(), "WALL", tex.data(), 64, 64, 0), 0);
  EXPECT_EQ(LastMessage(), "texture 'WALL' already exists in tzTextureManager::NewTexture");

  // A texture made directly belongs to no manager.
  tz3DResetErrors();
  int direct = engine->DirectNewTexture("direct", tex.data(), 64, 64, 0);
  EXPECT_EQ(m->FindTexture(engine.get(), "direct"), 0);
  // Handle 2 exists but was not made by this manager, so it is refused as illegal; handle 40 lies
  // beyond the table and fails the earlier range check with another message.
  EXPECT_EQ(m->DelTexture(engine.get(), direct), 0);
  EXPECT_EQ(LastMessage(), "illegal texture handle in tzTextureManager::DelTexture");
  EXPECT_EQ(m->DelTexture(engine.get(), 40), 0);
  EXPECT_EQ(LastMessage(), "bad argument in tzTextureManager::DelTexture (t=40, n_tex=3)");
  EXPECT_EQ(m->ReloadTexture(nullptr, t, tex.data()), 0);
  EXPECT_EQ(LastMessage(), "tz3D already deleted in tzTextureManager::ReloadTexture");
  EXPECT_EQ(m->ReloadTexturePart(nullptr, t, tex.data(), 0, 0, 1, 1), 0);
  // The partial reload reports under the name of the full reload, so the expected text is the same
  // for both.
  EXPECT_EQ(LastMessage(), "tz3D already deleted in tzTextureManager::ReloadTexture");
  int w = 0, h = 0;
  EXPECT_EQ(m->GetTextureDim(engine.get(), t, &w, &h), 1);
  EXPECT_EQ(w, 64);

  EXPECT_EQ(m->SetHotRegion(engine.get(), t, 0, 0, 0.5f, 0.5f), 1);
  EXPECT_EQ(engine->Slot(t)->hotX1, 0.5f);

  // Destroying the manager deletes its texture but not the direct one.
  EXPECT_EQ(engine->DestroyTextureManager(m), 1);
  EXPECT_EQ(engine->Slot(t)->pixels, nullptr);
  EXPECT_NE(engine->Slot(direct)->pixels, nullptr);
  EXPECT_EQ(engine->DestroyTextureManager(nullptr), 0);
  EXPECT_EQ(LastMessage(), "parameter m NULL in tz3D::DestroyTextureManager");
  // This manager was never registered with the engine. The refusal must leave it alone, as it
  // lives on the stack.
  tzTextureManager stray(8, 7);
  EXPECT_EQ(engine->DestroyTextureManager(&stray), 0);
  EXPECT_EQ(LastMessage(), "illegal texture manager in tz3D::DestroyTextureManager");
}

// Seventy textures outgrow the 64 entries a manager starts with, so its list of owned handles
// doubles to 128 while the earlier entries stay findable.
TEST_F(ObjectsTest, ManagerGrowsBeyondEngineCapacityAndCleansUpInEngineDestructor) {
  tzTextureManager* m = engine->CreateTextureManager();
  std::vector<int> handles;
  for (int i = 0; i < 70; ++i)
    handles.push_back(m->NewTexture(engine.get(), ("n" + std::to_string(i)).c_str(), tex.data(), 2, 2, 0));
  EXPECT_EQ(handles.back(), 70);
  EXPECT_EQ(m->OwnedLength(), 128);
  EXPECT_EQ(m->FindTexture(engine.get(), "n69"), 70);
  EXPECT_EQ(tz3DGetLastError(), 0);
  engine.reset();  // destroys the manager too (leak checkers watch this)
  EXPECT_EQ(tz3DGetLastError(), 0) << tz3DGetErrorLog();
}

// A list is filled, finished, then rendered. AddTri returns the number of triangles held so far,
// or 0 on refusal.
TEST_F(ObjectsTest, TriListLifecycle) {
  tzTriList* l = engine->CreateTriList(0, 0, 0, 2);
  ASSERT_NE(l, nullptr);
  const float poly[9] = {0, 0, 10, 1, 0, 10, 0, 1, 10}, uv[6] = {0, 0, 1, 0, 0, 1};
  EXPECT_EQ(l->AddTri(engine.get(), poly, uv, nullptr, nullptr), 1);
  EXPECT_EQ(l->AddTri(engine.get(), poly, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(LastMessage(), "uv1 NULL in tzTriList::AddTri");
  // The refused call before this one used up no room: this triangle is number 2, and only the next
  // one exceeds the maximum of 2.
  EXPECT_EQ(l->AddTri(engine.get(), poly, uv, nullptr, nullptr), 2);
  EXPECT_EQ(l->AddTri(engine.get(), poly, uv, nullptr, nullptr), 0);
  EXPECT_EQ(LastMessage(), "You added too many Tris in tzTriList::AddTri.");

  std::vector<uint32_t> screen(64 * 64, 0);
  ASSERT_EQ(engine->StartRenderNoBack(screen.data(), 64, 64), 1);
  EXPECT_EQ(engine->RenderTriList(l), 0);
  EXPECT_EQ(LastMessage(), "list not finished yet in tzTriList::Render");
  EXPECT_EQ(l->Finish(engine.get()), 1);
  // Finishing a second time is allowed and changes nothing for the caller.
  EXPECT_EQ(l->Finish(engine.get()), 1);
  EXPECT_EQ(l->AddTri(engine.get(), poly, uv, nullptr, nullptr), 0);
  EXPECT_EQ(LastMessage(), "list already finished in tzTriList::AddTri.");
  tz3DResetErrors();
  EXPECT_EQ(engine->RenderTriList(l), 1);
  EXPECT_EQ(tz3DGetLastError(), 0) << tz3DGetErrorLog();
  EXPECT_EQ(engine->EndRender(), 1);
  EXPECT_EQ(engine->RenderTriList(l), 0);
  EXPECT_EQ(LastMessage(), "illegal call to tz3D::RenderTriList outside render block");

  tzTriList* env = engine->CreateTriList(0, 0, TRI_ENVMAP1, 1);
  EXPECT_EQ(env->AddTri(engine.get(), poly, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(LastMessage(), "norm NULL in tzTriList::AddTri");
  // An environment-mapped list needs normals in place of uv1. The vertex array serves as the
  // normals here, since only their presence matters.
  EXPECT_EQ(env->AddTri(engine.get(), poly, nullptr, nullptr, poly), 1);

  EXPECT_EQ(engine->CreateTriList(0, 0, 0, 0), nullptr);
  EXPECT_EQ(LastMessage(), "illegal value for maxtris in tz3D::CreateTriList");
  EXPECT_EQ(engine->DestroyTriList(l), 1);
  EXPECT_EQ(engine->TriListCount(), 1);
  // env is destroyed (unfinished) by the engine's destructor.
}

// A list's id is its index in the engine's table. Removing index 0 from a, b, c moves the last
// entry there, giving c, b, and c's id must change from 2 to 0 or later calls would address the
// wrong list.
TEST_F(ObjectsTest, UnregisterMovesLastListIntoTheHole) {
  tzTriList* a = engine->CreateTriList(0, 0, 0, 1);
  tzTriList* b = engine->CreateTriList(0, 0, 0, 1);
  tzTriList* c = engine->CreateTriList(0, 0, 0, 1);
  EXPECT_EQ(c->id, 2);
  EXPECT_EQ(engine->UnregisterTriList(0), 1);
  EXPECT_EQ(engine->TriListAt(0), c);
  EXPECT_EQ(c->id, 0);
  EXPECT_EQ(engine->TriListCount(), 2);
  EXPECT_EQ(engine->UnregisterTriList(5), 0);
  EXPECT_EQ(LastMessage(), "illegal listid in tz3D::UnregisterTriList!");
  EXPECT_EQ(engine->DestroyTriList(a), 0);  // no longer registered
  EXPECT_EQ(LastMessage(), "illegal trilist in tz3D::DestroyTriList");
  // Unregistering hands the list back to the caller, so the engine will not free it and the test
  // must.
  delete a;
  EXPECT_EQ(engine->DestroyTriList(b), 1);
  EXPECT_EQ(engine->DestroyTriList(c), 1);
  EXPECT_EQ(engine->TriListCount(), 0);
}

// Face normals are summed as raw cross products, whose length is twice the area, and normalised
// only afterwards. Vertex 0 gets (0,4,16), which becomes about (0, 0.24, 0.97); equal weights
// would give 0.71 for both.
TEST_F(ObjectsTest, CalcNormalsWeighsByArea) {
  std::unique_ptr<tzModel> model(engine->CreateModel(4, 2));
  // Two faces sharing vertex 0: a large one in the xy plane, a small one in the xz plane.
  const float v[12] = {0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 1};
  std::copy(v, v + 12, model->vertices);
  const uint32_t f[6] = {0, 1, 2, 0, 3, 1};
  std::copy(f, f + 6, model->faces);
  model->vertexCount = 4;
  model->faceCount = 2;
  model->CalcNormals();
  // Face 1 normal (0,0,16), face 2: (0,0,1) x (4,0,0) = (0,4,0).
  const float* n0 = model->normals;
  EXPECT_NEAR(n0[2], 16 / std::sqrt(16.0f * 16 + 4 * 4), 1e-6);
  EXPECT_NEAR(n0[1], 4 / std::sqrt(16.0f * 16 + 4 * 4), 1e-6);
  EXPECT_NEAR(model->normals[3 * 2 + 2], 1, 1e-6);  // vertex 2 only in face 1
  EXPECT_NEAR(model->normals[3 * 3 + 1], 1, 1e-6);  // vertex 3 only in face 2
}

}  // namespace
}  // namespace kova
