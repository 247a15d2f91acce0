// Small test issues for whole-program runs: solid-colour interface pictures (PNG files named
// .jpg), a clock strip, a splash, kova.cfg, a data archive and a settings file.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace kova::e2e {

constexpr uint32_t kFull = 0x404040, kHelp1 = 0x008000, kHelp2 = 0x008080, kTopBar = 0x800080,
                   kHelpOverlay = 0x202020, kSplash = 0xFF0000, kTitle = 0x0000FF, kOutro = 0xFFFF00;

class TestIssue {
 public:
  TestIssue();
  // The kova.cfg text used by Build (the default: a splash, a title, two topics, an outro).
  std::string config;
  // Stored settings written to the run's settings file ("" for none: the defaults).
  std::string settings = "Show setup=0\nbpp=32\nwindowed=1\nsound=0\nsoundfx=0\n";
  // Files left out of the issue, by name ("kova.cfg", "_full.jpg", "kova.dat", ...).
  std::vector<std::string> omit;
  // Where the archive goes ("kova.dat" or "data\kova.dat").
  std::string archive = "kova.dat";
  // Writes everything into the folder.
  void Build();
  const std::string& Path() const { return dir_.Path(); }
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    return dir_.Write(name, bytes);
  }
  void Picture(const std::string& name, int w, int h, uint32_t colour) const;
  // A run of kova in the issue: headless, one tick a pump, fonts of the build tree, the settings file.
  RunOptions Run(const std::string& script) const;
  std::string SettingsPath() const { return dir_.Path("settings"); }

 private:
  bool Omitted(const std::string& name) const;
  TempFolder dir_;
};

// The names in a folder (without "." and ".."), sorted; none when it cannot be read.
std::vector<std::string> Entries(const std::string& dir);
// stderr without the JPEG decoder's notes about the PNG files named .jpg.
std::string Messages(const std::string& err);
// A 24-bit BMP of w x h, pixel (x, y) from `colour`.
std::string Bmp(int w, int h, uint32_t (*colour)(int x, int y));
// An 8-bit mono WAV of `samples` silent samples.
std::string Wav(int samples);

}  // namespace kova::e2e
