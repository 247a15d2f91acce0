// The stored settings and the setup dialog, drawn with the program's own text code.
#include "app/setup.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/loop.h"
#include "audio/music.h"
#include "audio/sound_effects.h"
#include "display/input.h"
#include "text/glyph.h"
#include "text/text.h"

namespace kova {

// Keeps five stored values in Settings and lets the reader change them in a dialog that is painted
// pixel by pixel into a buffer. RunSetupDialog loads the values, fills the control state from them
// and runs a screen that passes window events to SetupDialogProc. Clicks and keys mostly end in
// Activate or Command, which write straight into Settings and mark the dialog dirty, so that the
// next draw repaints it whole. A non-zero DialogResult ends the screen; only Start leads on to
// SaveSettings and to setting the two sound switches.
SettingsData Settings;
int DialogResult = 0;

namespace {

const char* const kValueNames[5] = {"Show setup", "bpp", "windowed", "sound", "soundfx"};

// Pairs with kValueNames by position: entry i here must be the field stored under name i, or
// loading and saving would mix up values. The index isn't checked, so callers stay within 0 to 4.
uint32_t* SettingSlot(int i) {
  uint32_t* slots[5] = {&Settings.showSetup, &Settings.bpp, &Settings.windowed, &Settings.sound,
                        &Settings.soundfx};
  return slots[i];
}

enum class Kind { DefaultButton, Button, Radio, Check, Group };

struct Control {
  int id;
  Kind kind;
  const char* text;
  int x, y, w, h;  // dialog units
  int group;       // radio group (first member's id), 0 otherwise
};

// The dialog's controls in their tab order.
const Control kControls[] = {
    {kIdStart, Kind::DefaultButton, "Start", 172, 60, 50, 14, 0},
    {kIdCancel, Kind::Button, "Cancel", 115, 60, 50, 14, 0},
    {kIdFullScreen, Kind::Radio, "Full screen", 10, 16, 50, 10, kIdFullScreen},
    {kIdInWindow, Kind::Radio, "In a window", 10, 27, 54, 10, kIdFullScreen},
    {kId16Bit, Kind::Radio, "16 bit", 81, 16, 33, 10, kId16Bit},
    {kId32Bit, Kind::Radio, "32 bit", 81, 27, 33, 10, kId16Bit},
    {kId24Bit, Kind::Radio, "24 bit", 81, 38, 33, 10, kId16Bit},
    {kIdSound, Kind::Check, "Enable Sound", 151, 16, 61, 10, 0},
    {kIdSoundFx, Kind::Check, "Enable SFX", 151, 27, 53, 10, 0},
    {kIdShowSetup, Kind::Check, "Show config at startup", 5, 64, 87, 10, 0},
    {0, Kind::Group, "Display mode", 5, 5, 66, 46, 0},
    {0, Kind::Group, "Colors", 76, 5, 65, 46, 0},
    {0, Kind::Group, "Sound", 146, 5, 76, 46, 0},
};
constexpr int kControlCount = static_cast<int>(sizeof kControls / sizeof kControls[0]);

// The arrays run parallel to kControls, so checked[i] and enabled[i] belong to kControls[i]. While
// open is false SetupDialogProc ignores every event, though the last state can still be queried.
struct DialogState {
  bool open = false;
  bool checked[kControlCount] = {};
  bool enabled[kControlCount] = {};
  int focus = -1;    // index into kControls
  int pressed = -1;  // control under a held left button
  bool dirty = true;
  std::vector<uint32_t> pixels;
};
DialogState Dialog;

}  // namespace

void ResetSetup() {
  Settings = SettingsData{};
  DialogResult = 0;
  Dialog = DialogState{};
}

namespace {

// Group boxes all carry id 0 and are skipped, so asking for 0 or an unknown id gives -1, which
// callers must test before indexing.
int IndexOf(int id) {
  for (int i = 0; i < kControlCount; ++i)
    if (kControls[i].id == id && kControls[i].kind != Kind::Group) return i;
  return -1;
}

// Multiplies before dividing, so only the final fraction is dropped. Start at 172, 60 with size 50
// x 14 becomes x 258, y 97 (from 97.5), width 75 and height 22 (from 22.75).
ControlRect PixelRect(const Control& c) {
  return ControlRect{c.x * 3 / 2, c.y * 13 / 8, c.w * 3 / 2, c.h * 13 / 8};
}

// Changes only the mark shown. It neither touches Settings nor unchecks other members of a radio
// group; Activate and Command do that.
void Check(int id, bool on) {
  int i = IndexOf(id);
  if (i >= 0) Dialog.checked[i] = on;
  Dialog.dirty = true;
}
void Enable(int id, bool on) {
  int i = IndexOf(id);
  if (i >= 0) Dialog.enabled[i] = on;
  // A disabled control can't keep the keyboard focus, so the focus falls back to Start.
  if (!on && Dialog.focus == i) Dialog.focus = IndexOf(kIdStart);
  Dialog.dirty = true;
}

// The commands of the dialog procedure, by control id.
void Command(int id) {
  switch (id) {
    case kIdStart: DialogResult = 1; break;
    case kIdCancel: DialogResult = 2; break;
    case kIdFullScreen:
      Settings.windowed = 0;
      Enable(kId16Bit, true);
      Enable(kId32Bit, true);
      Enable(kId24Bit, true);
      break;
    case kIdInWindow:
      Settings.windowed = 1;
      Enable(kId16Bit, false);
      Enable(kId32Bit, false);
      Enable(kId24Bit, false);
      break;
    case kId16Bit: Settings.bpp = 16; break;
    case kId32Bit: Settings.bpp = 32; break;
    case kId24Bit: Settings.bpp = 24; break;
    // The check box commands flip the setting instead of reading the box, so mark and setting
    // agree only if they agreed before. BeginSetupDialog sets that up, and Activate flips both
    // together.
    case kIdShowSetup: Settings.showSetup = Settings.showSetup ? 0 : 1; break;
    case kIdSound:
      Settings.sound = Settings.sound ? 0 : 1;
      // Effects can be chosen only while sound is on. Disabling the box leaves its mark and
      // Settings.soundfx alone, so the earlier choice returns when sound is switched on again.
      Enable(kIdSoundFx, Settings.sound == 1);
      break;
    case kIdSoundFx: Settings.soundfx = Settings.soundfx ? 0 : 1; break;
    default: break;
  }
  Dialog.dirty = true;
}

// What a click, Space or an arrow does to a control: radio buttons check themselves (and
// uncheck their group), check boxes flip, then the control's command.
void Activate(int index) {
  // Disabled controls ignore activation, and this test also stops an index of -1 before it reaches
  // the arrays.
  if (index < 0 || !Dialog.enabled[index]) return;
  const Control& c = kControls[index];
  if (c.kind == Kind::Radio) {
    for (int i = 0; i < kControlCount; ++i)
      if (kControls[i].group == c.group) Dialog.checked[i] = (i == index);
  } else if (c.kind == Kind::Check) {
    Dialog.checked[index] = !Dialog.checked[index];
  }
  // The focus moves before the command runs, so when choosing "In a window" disables the colour
  // buttons, the focus is already on the chosen button.
  Dialog.focus = index;
  Command(c.id);
}

}  // namespace

void BeginSetupDialog() {
  Dialog.open = true;
  Dialog.dirty = true;
  Dialog.pressed = -1;
  for (int i = 0; i < kControlCount; ++i) {
    Dialog.checked[i] = false;
    Dialog.enabled[i] = true;
  }
  // A depth other than 16, 24 or 32 leaves all three colour buttons unchecked; TabStop then offers
  // the first enabled one.
  if (Settings.bpp == 16) Check(kId16Bit, true);
  if (Settings.bpp == 32) Check(kId32Bit, true);
  if (Settings.bpp == 24) Check(kId24Bit, true);
  int mode = Settings.windowed ? kIdInWindow : kIdFullScreen;
  Check(mode, true);
  // Running the command enables or disables the colour buttons to suit the mode, and turns any
  // non-zero windowed value into 1. That is harmless for a radio button, whose command assigns; a
  // check box command would flip the setting, so the boxes below get only their marks.
  Command(mode);
  Check(kIdShowSetup, Settings.showSetup != 0);
  Check(kIdSoundFx, Settings.soundfx != 0);
  Enable(kIdSoundFx, Settings.sound != 0);
  Check(kIdSound, Settings.sound != 0);
  Dialog.focus = IndexOf(kIdStart);  // the first control that takes the focus
}

namespace {

// Whether a control takes the focus with Tab: buttons and check boxes; of a radio group the
// checked member (the first enabled one when none is checked).
bool TabStop(int i) {
  const Control& c = kControls[i];
  if (c.kind == Kind::Group || !Dialog.enabled[i]) return false;
  if (c.kind != Kind::Radio) return true;
  // The loop returns as soon as it meets a checked, enabled member, so firstEnabled counts only
  // when the group has none. This gives each radio group at most one Tab stop.
  int firstEnabled = -1;
  for (int j = 0; j < kControlCount; ++j) {
    if (kControls[j].group != c.group || !Dialog.enabled[j]) continue;
    if (Dialog.checked[j]) return j == i;
    if (firstEnabled < 0) firstEnabled = j;
  }
  return firstEnabled == i;
}

// Tab moves to the next control that takes the focus, Shift+Tab (direction -1) to the one before.
void MoveFocusByTab(int direction) {
  for (int step = 1; step <= kControlCount; ++step) {
    // Adding kControlCount after the remainder keeps the index positive when moving backwards.
    // From Start (0) with direction -1, the first step gives (-1 % 13 + 13) % 13 = 12, a group
    // box; 11 and 10 are skipped as well, and the focus lands on 9, "Show config at startup".
    int i = ((Dialog.focus + direction * step) % kControlCount + kControlCount) % kControlCount;
    if (TabStop(i)) {
      Dialog.focus = i;
      Dialog.dirty = true;
      return;
    }
  }
}

// Up/Left and Down/Right inside a radio group: the next enabled member becomes checked.
void MoveInGroup(int direction) {
  if (Dialog.focus < 0) return;
  const Control& c = kControls[Dialog.focus];
  if (c.kind != Kind::Radio) return;
  // The search wraps around the whole table, but the group test keeps it among the same radio
  // buttons. From "In a window" (3) with direction 1, steps 1 to 11 find no match and step 12
  // reaches 15 % 13 = 2, "Full screen". Stopping below kControlCount means the focused button
  // itself is never tried.
  for (int step = 1; step < kControlCount; ++step) {
    int i = ((Dialog.focus + direction * step) % kControlCount + kControlCount) % kControlCount;
    if (kControls[i].group == c.group && Dialog.enabled[i]) {
      Activate(i);
      return;
    }
  }
}

int ControlAt(int x, int y) {
  for (int i = 0; i < kControlCount; ++i) {
    // Group boxes lie behind other controls and take no clicks. The right and bottom edges are
    // exclusive, so Start answers for x 258 to 332 and y 97 to 118.
    if (kControls[i].kind == Kind::Group) continue;
    ControlRect r = PixelRect(kControls[i]);
    if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return i;
  }
  return -1;
}

// ---- drawing

constexpr uint32_t kFace = 0xD4D0C8, kShadow = 0x808080, kDarkShadow = 0x404040, kLight = 0xFFFFFF,
                   kText = 0x000000, kWindow = 0xFFFFFF;

// Clips each pixel to the dialog, so shapes that reach over an edge can't write outside
// Dialog.pixels. The buffer must already have its full size, which DrawDialog sees to.
void Fill(int x, int y, int w, int h, uint32_t colour) {
  for (int row = y; row < y + h; ++row) {
    if (row < 0 || row >= kDialogHeight) continue;
    for (int col = x; col < x + w; ++col)
      if (col >= 0 && col < kDialogWidth)
        Dialog.pixels[static_cast<size_t>(row) * kDialogWidth + col] = colour;
  }
}
void HLine(int x, int y, int w, uint32_t colour) { Fill(x, y, w, 1, colour); }
void VLine(int x, int y, int h, uint32_t colour) { Fill(x, y, 1, h, colour); }

void DottedRect(int x, int y, int w, int h) {
  for (int col = x; col < x + w; col += 2) {
    Fill(col, y, 1, 1, kText);
    Fill(col, y + h - 1, 1, 1, kText);
  }
  for (int row = y; row < y + h; row += 2) {
    Fill(x, row, 1, 1, kText);
    Fill(x + w - 1, row, 1, 1, kText);
  }
}

// Text in the dialog font (8 points); greyed text is drawn etched. The pen x after it.
int Label(const char* text, int x, int baseline, bool enabled) {
  SetTextSize(8);
  if (!enabled) {
    // The white copy goes one pixel right and down first, and the grey text is then written over
    // it; the reverse order would let the white cover the grey.
    SetTextColor(255, 255, 255);
    Write(text, x + 1, baseline + 1);
    SetTextColor(0x80, 0x80, 0x80);
  } else {
    SetTextColor(0, 0, 0);
  }
  return Write(text, x, baseline);
}

void DrawControl(int i) {
  const Control& c = kControls[i];
  const ControlRect r = PixelRect(c);
  const bool enabled = Dialog.enabled[i];
  const bool focused = Dialog.focus == i;
  // Puts the text baseline four pixels below the control's middle. For Start that is 97 + 22 / 2 +
  // 4 = 112.
  const int baseline = r.y + r.height / 2 + 4;
  switch (c.kind) {
    case Kind::Group: {
      const int top = r.y + 6;
      // Etched frame: a shadow line with a light line inside it.
      HLine(r.x, top, r.width, kShadow);
      HLine(r.x + 1, top + 1, r.width - 2, kLight);
      HLine(r.x, r.y + r.height - 2, r.width, kShadow);
      HLine(r.x, r.y + r.height - 1, r.width, kLight);
      VLine(r.x, top, r.height - 6, kShadow);
      VLine(r.x + 1, top + 1, r.height - 8, kLight);
      VLine(r.x + r.width - 2, top, r.height - 7, kShadow);
      VLine(r.x + r.width - 1, top, r.height - 6, kLight);
      SetTextSize(8);
      int w = TextWidth(c.text);
      // Clears the frame line behind the caption, with two pixels to spare on either side, so it
      // must come after the frame and before the text.
      Fill(r.x + 6, r.y, w + 4, 12, kFace);
      Label(c.text, r.x + 8, r.y + 10, true);
      break;
    }
    case Kind::DefaultButton:
    case Kind::Button: {
      const bool down = Dialog.pressed == i;
      int x = r.x, y = r.y, w = r.width, h = r.height;
      if (c.kind == Kind::DefaultButton || (focused && c.kind == Kind::Button)) {
        Fill(x, y, w, 1, kText);
        Fill(x, y + h - 1, w, 1, kText);
        Fill(x, y, 1, h, kText);
        Fill(x + w - 1, y, 1, h, kText);
        // The black border takes the outer pixel on each side, so the raised or sunken edges are
        // drawn one pixel further in. The label is still centred in the full rectangle r and
        // doesn't shift when the border appears.
        ++x, ++y, w -= 2, h -= 2;
      }
      if (down) {
        Fill(x, y, w, 1, kShadow);
        Fill(x, y, 1, h, kShadow);
        Fill(x, y + h - 1, w, 1, kShadow);
        Fill(x + w - 1, y, 1, h, kShadow);
      } else {
        HLine(x, y, w - 1, kLight);
        VLine(x, y, h - 1, kLight);
        HLine(x, y + h - 1, w, kDarkShadow);
        VLine(x + w - 1, y, h, kDarkShadow);
        HLine(x + 1, y + h - 2, w - 2, kShadow);
        VLine(x + w - 2, y + 1, h - 2, kShadow);
      }
      SetTextSize(8);
      int tw = TextWidth(c.text);
      int tx = r.x + (r.width - tw) / 2 + (down ? 1 : 0);
      Label(c.text, tx, baseline + (down ? 1 : 0), enabled);
      if (focused) DottedRect(r.x + 4, r.y + 4, r.width - 8, r.height - 8);
      break;
    }
    case Kind::Radio: {
      const int size = 12, bx = r.x, by = r.y + (r.height - size) / 2;
      for (int yy = 0; yy < size; ++yy)
        for (int xx = 0; xx < size; ++xx) {
          // Measures from the pixel's centre to the circle's centre, squared. Beyond 36 (radius 6)
          // nothing is drawn, above 25 is the rim, and up to 4.5 is the dot. Pixel xx 0, yy 5
          // gives dx -5.5, dy -0.5 and d2 30.5: rim, and as the sum is negative, on the shadowed
          // upper left side.
          const double dx = xx + 0.5 - size / 2.0, dy = yy + 0.5 - size / 2.0;
          const double d2 = dx * dx + dy * dy;
          if (d2 > 36.0) continue;
          uint32_t colour = d2 > 25.0 ? (dy + dx < 0 ? kShadow : kLight) : (enabled ? kWindow : kFace);
          if (Dialog.checked[i] && d2 <= 4.5) colour = enabled ? kText : kShadow;
          Fill(bx + xx, by + yy, 1, 1, colour);
        }
      int end = Label(c.text, r.x + 16, baseline, enabled);
      // Label returned the pen position after the text, so the dotted frame fits the caption
      // itself: from two pixels before the text to two pixels past that position.
      if (focused) DottedRect(r.x + 14, r.y, end - r.x - 12, r.height);
      break;
    }
    case Kind::Check: {
      const int size = 13, bx = r.x, by = r.y + (r.height - size) / 2;
      Fill(bx, by, size, size, enabled ? kWindow : kFace);
      HLine(bx, by, size, kShadow);
      VLine(bx, by, size, kShadow);
      HLine(bx + 1, by + 1, size - 2, kDarkShadow);
      VLine(bx + 1, by + 1, size - 2, kDarkShadow);
      HLine(bx, by + size - 1, size, kLight);
      VLine(bx + size - 1, by, size, kLight);
      if (Dialog.checked[i]) {
        const uint32_t mark = enabled ? kText : kShadow;
        // A tick: down from (3, 5) to (5, 7), then up to (9, 3), three pixels thick.
        for (int k = 0; k < 7; ++k) {
          int mx = bx + 3 + k;
          int my = by + (k <= 2 ? 5 + k : 9 - k);
          Fill(mx, my, 1, 3, mark);
        }
      }
      int end = Label(c.text, r.x + 17, baseline, enabled);
      if (focused) DottedRect(r.x + 15, r.y, end - r.x - 13, r.height);
      break;
    }
  }
}

void DrawDialog() {
  Dialog.pixels.assign(static_cast<size_t>(kDialogWidth) * kDialogHeight, kFace);
  ResetText(Frame(Dialog.pixels.data(), kDialogWidth, kDialogHeight));
  SetTextSize(8);
  // Without the font nothing is presented and dirty stays set, so the next Draw tries again.
  if (!SelectFont("verdana", 0, 0, 0)) return;
  for (int i = kControlCount - 1; i >= 0; --i) DrawControl(i);  // group boxes first
  platform::PresentDialog(Dialog.pixels.data(), kDialogWidth, kDialogHeight);
  Dialog.dirty = false;
}

}  // namespace

// Only three values get defaults here; sound and soundfx keep what Settings already holds when no
// stored value can be read. Each value is read into a local first, so a failed read can't disturb
// the setting.
void LoadSettings() {
  Settings.showSetup = 1;
  Settings.bpp = 32;
  Settings.windowed = 0;
  for (int i = 0; i < 5; ++i) {
    uint32_t value = 0;
    if (platform::ReadSetting(kValueNames[i], &value)) *SettingSlot(i) = value;
  }
}

void SaveSettings() {
  // One write: the five values are stored together or not at all.
  platform::SettingValue values[5];
  for (int i = 0; i < 5; ++i) values[i] = {kValueNames[i], *SettingSlot(i)};
  platform::WriteSettings(values, 5);
}

bool DialogControlRect(int id, ControlRect* rect) {
  int i = IndexOf(id);
  if (i < 0) return false;
  *rect = PixelRect(kControls[i]);
  return true;
}
bool DialogControlChecked(int id) {
  int i = IndexOf(id);
  return i >= 0 && Dialog.checked[i];
}
bool DialogControlEnabled(int id) {
  int i = IndexOf(id);
  return i >= 0 && Dialog.enabled[i];
}
int DialogFocus() { return Dialog.focus >= 0 ? kControls[Dialog.focus].id : 0; }

void SetupDialogProc(const platform::Event& event) {
  using platform::EventType;
  if (!Dialog.open) return;
  switch (event.type) {
    case EventType::Close: Command(kIdCancel); break;
    case EventType::Refresh: Dialog.dirty = true; break;
    case EventType::KeyDown:
      switch (event.vk) {
        case kVkTab: MoveFocusByTab(event.shift ? -1 : 1); break;
        case kVkEscape: Command(kIdCancel); break;
        case kVkReturn: {
          const Control* c = Dialog.focus >= 0 ? &kControls[Dialog.focus] : nullptr;
          // Start has the kind DefaultButton, so only a focused Cancel matches Button. Enter on
          // anything else, a check box included, counts as Start and changes no mark.
          Command(c && c->kind == Kind::Button ? c->id : kIdStart);
          break;
        }
        case kVkSpace:
          if (Dialog.focus >= 0) {
            const Control& c = kControls[Dialog.focus];
            if (c.kind == Kind::Radio && Dialog.checked[Dialog.focus]) break;
            Activate(Dialog.focus);
          }
          break;
        case kVkLeft:
        case kVkUp: MoveInGroup(-1); break;
        case kVkRight:
        case kVkDown: MoveInGroup(1); break;
        default: break;
      }
      break;
    case EventType::ButtonDown:
      if (event.buttons & platform::kButtonLeft) {
        int i = ControlAt(event.x, event.y);
        // Pressing only arms an enabled control and gives it the focus; its action waits for the
        // release. A press on empty space or on a disabled control arms nothing.
        Dialog.pressed = (i >= 0 && Dialog.enabled[i]) ? i : -1;
        if (Dialog.pressed >= 0) Dialog.focus = Dialog.pressed;
        Dialog.dirty = true;
      }
      break;
    case EventType::ButtonUp:
      // Releasing another button while the left one is still held is ignored. Once the left button
      // is up, the control acts only if the pointer is still over it, so dragging off cancels the
      // click.
      if (Dialog.pressed >= 0 && !(event.buttons & platform::kButtonLeft)) {
        int i = Dialog.pressed;
        Dialog.pressed = -1;
        Dialog.dirty = true;
        if (ControlAt(event.x, event.y) == i) Activate(i);
      }
      break;
    default: break;
  }
}

namespace {

// The dialog as a screen of its own window: drawn when dirty, its window's events to the
// dialog procedure, until Start or Cancel.
class SetupDialogScreen final : public Screen {
 public:
  const uint32_t* Draw() override {
    if (Dialog.dirty) DrawDialog();
    return nullptr;
  }
  void HandleEvent(const platform::Event& event) override { SetupDialogProc(event); }
  void HandleInput(ScreenStack&) override {
    if (DialogResult != 0) Finish();
  }
};

}  // namespace

bool RunSetupDialog(bool forced) {
  LoadSettings();
  bool show = forced || Settings.showSetup != 0;
  // A forced dialog shows its startup box checked, and Start then stores 1 unless the reader
  // clears it.
  if (forced) Settings.showSetup = 1;
  if (platform::ActiveBackend() == platform::Backend::Web) {
    // A page has no depth or window to choose: it starts as if "Start" were pressed with
    // sound and effects on, in the page's own 32 bits.
    show = false;
    Settings.bpp = 32;
    Settings.sound = 1;
    Settings.soundfx = 1;
    SaveSettings();
  }
  if (show) {
    // Must be cleared before the screen runs, since a result left from an earlier dialog would
    // finish it at its first HandleInput.
    DialogResult = 0;
    // The dialog is drawn with the glyph renderer, which start-up starts for good only later.
    InitGlyphRenderer();
    BeginSetupDialog();
    bool opened = platform::CreateDialogWindow("KOVA Config", kDialogWidth, kDialogHeight);
    if (opened) {
      RunScreen(std::make_unique<SetupDialogScreen>());
      platform::DestroyDialogWindow();
    } else {
      std::string reason = platform::LastError();
      platform::MessageBox(("Couldn't open the setup dialog: " + reason).c_str(), "KOVA error");
      // A dialog that can't be opened counts as Cancel, so the function returns false below and
      // stores nothing.
      DialogResult = 2;
    }
    Dialog.open = false;
    DoneGlyphRenderer();
    if (DialogResult != 1) return false;
    SaveSettings();
  }
  // With sound off the effects are off too, whatever soundfx holds.
  if (Settings.sound) {
    SoundOn = 1;
    SoundEffectsOn = Settings.soundfx ? 1 : 0;
  } else {
    SoundOn = 0;
    SoundEffectsOn = 0;
  }
  return true;
}

}  // namespace kova
