// Golden frames of the demo issue's outro scene (written by scene3ds into the build's demo
// content) at three frames, drawn as the outro draws its band; --update-golden rewrites them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "graphics3d/engine.h"
#include "graphics3d/golden.h"
#include "graphics3d/reader3ds.h"
#include "graphics3d/scene.h"
#include "picture/picture.h"
#include "platform/platform.h"
#include "screens/outro3d.h"

using namespace kova;

namespace {

class DemoScene : public ::testing::Test {
 protected:
  void SetUp() override {
    content_ = std::string(KOVA_BINARY_DIR) + "/demo/content";
    ASSERT_TRUE(std::filesystem::exists(content_ + "/outro.3ds")) << "the demo content is built first";
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(content_);
    ASSERT_EQ(platform::ReadHostFile("outro.3ds", kMax3dsFileBytes, &scene_), platform::HostRead::Ok);
    engine_ = new tz3Dsoftware(640, 480, 1);
    tm_ = engine_->CreateTextureManager();
    work_.assign(524288 / 4, 0);
    ASSERT_EQ(CreateOutroScene(engine_, tm_, work_.data()), 1);
    ASSERT_EQ(LoadOutroScene(scene_.data(), scene_.size(), "outro.3ds"), 1);
    ASSERT_EQ(LoadOutroSettings("outro.3vs"), 1);
    // The screen texture shows the outro picture.
    Picture pic = LoadPicture("outro.jpg");
    ASSERT_NE(pic.pixels, nullptr);
    std::vector<uint32_t> page(640 * 480, 0);
    for (int y = 0; y < 480 && y < pic.height; ++y)
      std::memcpy(&page[y * 640], pic.pixels + static_cast<size_t>(y) * pic.width,
                  sizeof(uint32_t) * std::min(640, pic.width));
    FreePicture(pic);
    UpdateScreenTexture(work_.data(), page.data());
    ASSERT_NE(OutroScene.screenTexture, 0);
    tm_->ReloadTexture(engine_, OutroScene.screenTexture, work_.data());
  }
  void TearDown() override {
    FreeOutroScene();
    engine_->DestroyTextureManager(tm_);
    delete engine_;
    std::filesystem::current_path(old_);
  }
  std::vector<uint32_t> Band(float frame) {
    std::vector<uint32_t> band(640 * 360, 0);
    float flip[16];
    engine_->CreateIdentityMatrix(flip);
    flip[5] = -1;
    EXPECT_EQ(engine_->StartRenderColorBack(band.data(), 0, 640, 360), 1);
    OutroScene.reader->SetFrame(frame);
    OutroScene.reader->ApplyMorph();
    OutroScene.renderer->SetSceneCamera(engine_, OutroScene.reader, 0, 1.0f, flip);
    EXPECT_EQ(OutroScene.renderer->RenderScene(engine_, OutroScene.reader, OutroScene.materials->Materials(),
                                               OutroScene.materials->Count(), OutroScene.settings,
                                               OutroScene.settingsCount),
              1);
    engine_->EndRender();
    return band;
  }
  std::string content_;
  std::filesystem::path old_;
  std::vector<unsigned char> scene_;
  tz3Dsoftware* engine_ = nullptr;
  tzTextureManager* tm_ = nullptr;
  std::vector<uint32_t> work_;
};

// Compares with tests/fixtures/outro3d/NAME; "" when equal.
std::string Compare(const std::string& name, const std::vector<uint32_t>& px, int w, int h) {
  const std::string path = std::string(KOVA_SOURCE_DIR) + "/tests/fixtures/outro3d/" + name;
  if (UpdateGolden()) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return WritePng(path, px.data(), w, h) ? "" : "cannot write " + path;
  }
  std::vector<uint32_t> golden;
  int gw = 0, gh = 0;
  if (!ReadPng(path, &golden, &gw, &gh)) return "cannot read " + path + " (run with --update-golden)";
  if (gw != w || gh != h) return name + ": size differs";
  int differ = 0, first = -1;
  for (int i = 0; i < w * h; ++i)
    if ((px[i] & 0xFFFFFF) != (golden[i] & 0xFFFFFF)) {
      if (first < 0) first = i;
      ++differ;
    }
  if (!differ) return "";
  std::ostringstream s;
  s << name << ": " << differ << " pixels differ, first at (" << first % w << ", " << first / w << "): got "
    << std::hex << (px[first] & 0xFFFFFF) << ", golden " << golden[first];
  return s.str();
}

TEST_F(DemoScene, GoldenFramesAtThreeFrames) {
  for (int frame : {0, 150, 280}) {
    std::vector<uint32_t> band = Band(static_cast<float>(frame));
    EXPECT_EQ(Compare("demo_frame" + std::to_string(frame) + ".png", band, 640, 360), "");
  }
  // The scene draws something: more than a tenth of the band is not background.
  std::vector<uint32_t> band = Band(150);
  int lit = 0;
  for (uint32_t p : band) lit += (p & 0xFFFFFF) != 0;
  EXPECT_GT(lit, 640 * 36);
}

// No frame of the animation is lost: at, just before and just after every key of the scene
// (the camera eases away from its first key and reaches its second without easing) and
// across the whole animation the camera is finite and the scene covers the band as it does
// at frame 150.
TEST_F(DemoScene, NoFrameOfTheAnimationIsBlack) {
  std::vector<float> frames;
  for (float key : {0.0f, 100.0f, 120.0f, 150.0f, 200.0f, 299.0f})
    for (float d : {-0.001f, 0.0f, 0.001f})
      if (key + d >= 0) frames.push_back(key + d);
  for (int f = 1; f < 300; f += 3) frames.push_back(static_cast<float>(f));
  for (float frame : frames) {
    std::vector<uint32_t> band = Band(frame);
    const Camera3DS& cam = OutroScene.reader->cameras[0];
    ASSERT_TRUE(std::isfinite(cam.position[0]) && std::isfinite(cam.position[1]) &&
                std::isfinite(cam.position[2]))
        << frame;
    int lit = 0;
    for (uint32_t p : band) lit += (p & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 640 * 36) << "frame " << frame;
  }
}

}  // namespace
