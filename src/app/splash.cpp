// The splash window, its outline region and the mask filled from it.
#include "app/splash.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/magazine.h"
#include "base/report.h"
#include "config/config.h"
#include "display/input.h"
#include "picture/picture.h"
#include "platform/platform.h"

namespace kova {

int SplashSkip = 0;

// The splash window procedure: a key or any mouse button asks start-up not to wait longer.
void SplashWindowProc(const platform::Event& event) {
  if (event.type == platform::EventType::KeyDown || event.type == platform::EventType::ButtonDown)
    SplashSkip = 1;
  // Closing the splash (a window manager's close button) closes the program: the wait ends,
  // and every screen after loading sees the quit at its first pump.
  if (event.type == platform::EventType::Close) {
    SplashSkip = 1;
    QuitRequested = 1;
  }
}

namespace {

int ParseCoordinate(const std::string& piece) {
  int value = 0;
  if (std::sscanf(piece.c_str(), "%i", &value) != 1) value = 0;
  return value;
}

// The thin border of a splash without an outline: a one-pixel black frame around the client
// area, which shows the picture from its top left corner.
std::vector<uint32_t> WithBorder(const Picture& picture) {
  const int w = picture.width, h = picture.height;
  std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0);
  for (int y = 1; y < h - 1; ++y)
    std::memcpy(&out[static_cast<size_t>(y) * w + 1], picture.pixels + static_cast<size_t>(y - 1) * w,
                sizeof(uint32_t) * static_cast<size_t>(w - 2));
  return out;
}

}  // namespace

ShapeRegion BuildShapeRegion(const char* text) {
  std::vector<int> values;
  const char* p = text;
  for (;;) {
    const char* comma = std::strchr(p, ',');
    size_t n = comma ? static_cast<size_t>(comma - p) : std::strlen(p);
    values.push_back(ParseCoordinate(std::string(p, n)));
    if (!comma) break;
    p = comma + 1;
  }
  ShapeRegion region;
  ShapePolygon current;
  for (size_t i = 0; i + 1 < values.size(); i += 2) {
    if (values[i] == -1) {
      region.polygons.push_back(current);
      current.clear();
      continue;
    }
    current.push_back(ShapePoint{values[i], values[i + 1]});
  }
  return region;
}

std::vector<uint8_t> FillShapeMask(const ShapeRegion& region, int width, int height) {
  if (width < 1 || height < 1) return {};
  std::vector<uint8_t> mask(static_cast<size_t>(width) * height, 0);
  struct Crossing {
    double x;
    int dir;
  };
  std::vector<Crossing> crossings;
  std::vector<int> winding(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    const double sy = y + 0.5;
    crossings.clear();
    for (const ShapePolygon& poly : region.polygons) {
      const size_t n = poly.size();
      for (size_t i = 0; i < n; ++i) {
        const ShapePoint& a = poly[i];
        const ShapePoint& b = poly[(i + 1) % n];
        if (a.y == b.y) continue;
        // Upward edges wind +1, downward -1; an edge covers rows whose centre lies in [ymin, ymax).
        const bool down = b.y > a.y;
        const double y0 = down ? a.y : b.y, y1 = down ? b.y : a.y;
        if (sy < y0 || sy >= y1) continue;
        const double x0 = down ? a.x : b.x, x1 = down ? b.x : a.x;
        crossings.push_back(Crossing{x0 + (sy - y0) * (x1 - x0) / (y1 - y0), down ? -1 : 1});
      }
    }
    if (crossings.empty()) continue;
    // Each crossing changes the winding of every pixel whose centre lies right of it.
    std::fill(winding.begin(), winding.end(), 0);
    int leftOfFrame = 0;
    for (const Crossing& c : crossings) {
      // The first pixel column whose centre (column + 0.5) lies right of the crossing.
      const double column = std::floor(c.x - 0.5) + 1.0;
      if (column <= 0) {
        leftOfFrame += c.dir;
      } else if (column < width) {
        winding[static_cast<size_t>(column)] += c.dir;
      }
    }
    int w = leftOfFrame;
    uint8_t* row = &mask[static_cast<size_t>(y) * width];
    for (int x = 0; x < width; ++x) {
      w += winding[static_cast<size_t>(x)];
      row[x] = w != 0 ? 1 : 0;
    }
  }
  return mask;
}

bool ShowSplash() {
  Picture picture;
  if (Config.splashFile[0]) picture = LoadPicture(Config.splashFile);
  if (!picture.pixels) {
    ReportException("No splash pic defined in kova.cfg or file not found!");
    return false;
  }
  std::vector<uint8_t> mask;
  if (Config.splashShape[0]) {
    ShapeRegion region = BuildShapeRegion(Config.splashShape);
    if (!region.polygons.empty()) mask = FillShapeMask(region, picture.width, picture.height);
  }
  SplashSkip = 0;
  // The window keeps its own copy of the pixels; a window that cannot be made leaves start-up
  // going on without a splash. An outline, even one without polygons, takes the border away.
  if (Config.splashShape[0] || picture.width < 3 || picture.height < 3) {
    platform::CreateSplashWindow(picture.pixels, picture.width, picture.height, mask);
  } else {
    std::vector<uint32_t> framed = WithBorder(picture);
    platform::CreateSplashWindow(framed.data(), picture.width, picture.height, mask);
  }
  FreePicture(picture);
  return true;
}

void CloseSplash() { platform::DestroySplashWindow(); }

namespace {

// The wait under the splash: one pump to show it, the magazine's loading, then the rest of
// the "!splash" "pause" unless the reader skips it.
class Loading final : public Screen {
 public:
  explicit Loading(bool* failed) : failed_(failed) {}

  StepResult Tick(ScreenStack&) override {
    if (phase_ == Phase::Load) {
      start_ = GetTicks();
      if (!InitMagazine()) {
        *failed_ = true;
        Finish();
        return StepResult::Again;
      }
      phase_ = Phase::Wait;
    }
    if (phase_ == Phase::Wait) {
      const int64_t left = int64_t{Config.splashPause} * 50 - (GetTicks() - start_);
      if (left <= 0 || SplashSkip) {
        Finish();
        return StepResult::Again;
      }
      WakeWithinTicks(left);
    }
    return StepResult::Pump;
  }

  void HandleEvent(const platform::Event& event) override { SplashWindowProc(event); }

  void HandleInput(ScreenStack&) override {
    if (phase_ == Phase::Show) phase_ = Phase::Load;
  }

 private:
  enum class Phase { Show, Load, Wait };
  bool* const failed_;
  Phase phase_ = Phase::Show;
  int32_t start_ = 0;
};

}  // namespace

std::unique_ptr<Screen> LoadingScreen(bool* failed) { return std::make_unique<Loading>(failed); }

void ResetSplash() {
  CloseSplash();
  SplashSkip = 0;
}

}  // namespace kova
