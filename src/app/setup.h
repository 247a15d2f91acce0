// The stored settings ("Software\KOVA\KOVA": "Show setup", "bpp", "windowed", "sound",
// "soundfx") and the setup dialog "KOVA Config" in which the reader chooses them.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kova {

// The five stored values.
struct SettingsData {
  uint32_t showSetup = 1;
  uint32_t bpp = 32;
  uint32_t windowed = 0;
  uint32_t sound = 1;
  uint32_t soundfx = 1;
};
extern SettingsData Settings;  // read by LoadSettings, written by SaveSettings

// "Show setup" 1, "bpp" 32, "windowed" 0, then every stored value that reads.
void LoadSettings();
// Writes the five values; a failed write is ignored.
void SaveSettings();

// LoadSettings; the dialog unless "Show setup" is 0 and not forced; SaveSettings after Start;
// then SoundOn and SoundEffectsOn from "sound" and "soundfx". true to go on, false on Cancel.
bool RunSetupDialog(bool forced);

// ---- the dialog itself (tests drive it through the headless window)

// Control ids of the dialog.
enum : int {
  kIdStart = 1,
  kIdCancel = 2,
  kIdFullScreen = 1000,
  kIdInWindow = 1001,
  kId16Bit = 1003,
  kId32Bit = 1004,
  kId24Bit = 1005,
  kIdShowSetup = 1010,
  kIdSound = 1012,
  kIdSoundFx = 1013,
};

// The dialog's size and a control's rectangle in window pixels (dialog units at 1.5 x, 1.625 y).
constexpr int kDialogWidth = 340, kDialogHeight = 128;
struct ControlRect {
  int x = 0, y = 0, width = 0, height = 0;
};
// The rectangle of control `id`; false for an unknown id.
bool DialogControlRect(int id, ControlRect* rect);
// Sets the controls from Settings as the dialog does when it opens (focus on "Start").
void BeginSetupDialog();
// Whether control `id` is checked / enabled (in the dialog open now or last).
bool DialogControlChecked(int id);
bool DialogControlEnabled(int id);
// The control that has the keyboard focus (its id), 0 before the dialog first opened.
int DialogFocus();
// The dialog result: 0 still open, 1 Start, 2 Cancel.
extern int DialogResult;
// Settings, the dialog result and the dialog's own state back to their start (tests; a dialog
// window that is open stays open).
void ResetSetup();

// The dialog procedure: every event of the dialog window.
void SetupDialogProc(const platform::Event& event);

}  // namespace kova
