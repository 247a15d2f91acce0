// The operating-system services KOVA needs, in the shape the engine uses them.
//
// Three backends implement this header: sdl/ (SDL2: real windows, input, audio
// device), headless/ (no display, virtual clock, scripted input, frames
// captured as PNG, audio mixed into a WAV file or nowhere) and, in the
// WebAssembly build only, web/ (a canvas on the page, WebAudio, the browser's
// storage). The backend is chosen once by `Init` from KOVA_PLATFORM=sdl|headless
// (default sdl; the browser build always uses web).
//
// Threading: every function here belongs to the program's thread, except the
// audio callback, which runs on the device's thread, and LockAudio/UnlockAudio,
// which guard data shared with it.
//
// Errors: functions that can fail return false (or nullptr) and leave a short
// reason in LastError(). None of them shows a message box by itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kova::platform {

namespace detail {
class Driver;
}

// ---------------------------------------------------------------- lifecycle

enum class Backend { Sdl, Headless, Web };

// One backend a program can start: the KOVA_PLATFORM name it answers to and its starter (a
// started driver, or nullptr with the reason in `error`).
struct BackendEntry {
  const char* name;
  detail::Driver* (*start)(std::string* error);
};

// Picks the backend KOVA_PLATFORM names ("sdl" when unset) from the program's table of backends
// and starts it: the table given to Init(backends, count), which the programs with windows name
// (the SDL backend's table, platform/sdl/sdl_backend.h), else this layer's own, headless alone
// (the browser build has its one backend and reads no KOVA_PLATFORM). Idempotent. False when
// the backend is not in the table or cannot start at all (SDL without a video driver, a headless script that
// does not parse); LastError() then says why. Every other function starts the backend on first use when Init
// has not run. Shutdown closes every window and the audio device and forgets all state (the headless clock
// starts again at 100000).
//
// Headless settings, read by Init from the environment:
//   KOVA_SCRIPT            file of scripted events (see "headless" below)
//   KOVA_HEADLESS_STEP_MS  virtual milliseconds per pump (default 1)
//   KOVA_HEADLESS_DEPTH    the desktop's depth: 15, 16, 24 or 32 (default 32)
//   KOVA_LOCALTIME         HH:MM (default 12:34)
//   KOVA_AUDIO_OUT         WAV file receiving everything the audio callback mixes
//   KOVA_SETTINGS          settings file (both backends; headless default: memory)
//   KOVA_OPENED            file receiving each link target OpenExternal takes, a line each
bool Init();
// Makes `backends` (count entries, kept by the caller for the run) the program's table, then Init().
bool Init(const BackendEntry* backends, int count);
void Shutdown();
// Shutdown, then the rest of this layer's state back to a fresh process's: no last error, lines
// to stderr (no log sink), the settings store in memory and empty, this layer's own table of
// backends (tests).
void ResetPlatform();
// From now on SIGTERM, SIGINT and SIGHUP become a close of the window that is up
// at the next pump (see PumpStep); a second one before that ends the process as
// the default would. The reader asks for it; tools keep the default end.
void CatchEndSignals();
Backend ActiveBackend();
const std::string& LastError();

// ---------------------------------------------------------------- video

// A window of the program; 0 is "no window".
enum WindowId : int { kNoWindow = 0, kMainWindow = 1, kSplashWindow = 2, kDialogWindow = 3 };

struct PixelFormat {
  int bitsPerPixel = 32;  // 15/16 are both reported as 16 with their masks
  uint32_t redMask = 0x00FF0000, greenMask = 0x0000FF00, blueMask = 0x000000FF;
};

// The desktop's pixel format (what a window's back buffer is created in).
PixelFormat DesktopFormat();
void DesktopSize(int* width, int* height);
// The part of the desktop windows may use (without panels and docks), in real pixels.
void UsableDesktop(int* x, int* y, int* width, int* height);

// Where the 640 x 480 picture goes in a client area of `clientWidth` x `clientHeight`: the
// largest 4:3 rectangle that fits, centred, the rest black bars. Empty for an empty client.
struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
  // Whether a client position lies on the picture (not on a bar).
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};
PictureRect FitPicture(int clientWidth, int clientHeight);

// Creates the main window: `width` x `height` client pixels at (`x`, `y`) on the
// desktop, resizable; when not `windowed` it covers the desktop at once, in the
// desktop's mode (never a mode change), and `x`, `y`, `width`, `height` are where
// it goes when switched to a window. The picture is always letter-boxed (FitPicture).
// The window is hidden until ShowMainWindow.
bool CreateMainWindow(const char* title, int x, int y, int width, int height, bool windowed);
// Switches the main window between a window and desktop full screen; false when
// the desktop refused (the window then stays as it was).
bool SetMainWindowFullScreen(bool fullScreen);
bool MainWindowFullScreen();
// Where the window was last as a window (not full screen, not minimised or
// maximised): position and client size. False when there is no main window.
bool MainWindowPlacement(int* x, int* y, int* width, int* height);
void ShowMainWindow();
// Destroys the main window (no-op when there is none) and queues a Quit event.
void DestroyMainWindow();
bool MainWindowExists();
// Client area in window pixels (mouse positions arrive in them); 0 x 0 while
// minimised. Full screen reports the whole screen.
void ClientSize(int* width, int* height);

// The drawing device of the main window (the renderer behind the back buffer).
// False when it cannot be created.
bool OpenVideoDevice();
// The back buffer: width x height pixels in `depth` (15, 16, 24, 32) bits, laid
// out as the pixel converter writes them (16: green in bits 6-10 is shown as
// 5-6-5; 24: bytes B, G, R). Needs the video device. Windowed: its format must
// match the desktop's class; full screen: any.
bool CreateBackBuffer(int width, int height, int depth);
// Frees the back buffer and the video device (no-op when there is none).
void DestroyBackBuffer();
bool HasBackBuffer();
// Address of the first pixel and the pitch in bytes; false when it cannot be locked.
bool LockBackBuffer(void** pixels, int* pitch);
void UnlockBackBuffer();
// Shows the back buffer scaled into FitPicture of the client area, black bars
// around it: nearest-pixel at whole-number scales, smooth otherwise. Skipped
// when the client area is empty.
void PresentBackBuffer();

// Splash: a borderless window centred on the desktop showing `pixels`
// (0x00RRGGBB, rows top down). `mask`, when not empty, has width*height bytes,
// non-zero where the window is visible; a desktop that cannot shape windows
// shows the rectangle.
bool CreateSplashWindow(const uint32_t* pixels, int width, int height, const std::vector<uint8_t>& mask);
void DestroySplashWindow();
bool SplashWindowExists();

// Setup dialog: a fixed-size window with a caption, centred on the desktop,
// drawn by the caller through a 32-bit surface of its own (dialog pixels,
// 0x00RRGGBB rows top down), shown with PresentDialog. Its events carry
// kDialogWindow and positions in dialog pixels.
bool CreateDialogWindow(const char* caption, int width, int height);
void PresentDialog(const uint32_t* pixels, int width, int height);
void DestroyDialogWindow();
bool DialogWindowExists();

// A modal message box with an OK button and no owner. Both backends also write
// "caption: text" on stderr; headless does only that (and records it), and so
// does SDL when KOVA_MESSAGEBOX=stderr (unattended runs).
void MessageBox(const char* text, const char* caption);

// Standard error: each line the engine writes there (the message boxes' echo, later fatal
// reports, the display's and the glyph renderer's complaints, the headless script's) goes through
// Log with what it is about and how much it matters, as SDL's log has them. Log hands it to the
// sink when one is set (tools and tests keep or drop them) and otherwise writes the line and a
// newline to stderr, flushed, whatever its category and priority. The sink gets the line without
// the newline; null restores stderr.
enum class LogCategory { Application, Error, Assert, System, Audio, Video, Render, Input, Test };
enum class LogPriority { Verbose = 1, Debug, Info, Warn, Error, Critical };
using LogSink = void (*)(LogCategory category, LogPriority priority, const char* line, void* user);
void SetLogSink(LogSink sink, void* user);
void Log(LogCategory category, LogPriority priority, const char* line);

// ---------------------------------------------------------------- events

enum class EventType {
  KeyDown,     // vk: Windows virtual-key code
  MouseMove,   // x, y in window pixels, buttons
  ButtonDown,  // x, y, buttons after the change
  ButtonUp,
  Wheel,     // wheel: +1 toward the reader, -1 away (Windows sign: negative rotation = +1)
  Activate,  // minimised: true when the window went to the task bar
  Size,      // minimised/maximised-over flag in `minimised`; width/height of the client
  Refresh,   // the window must redraw its client area
  Close,     // the user asked to close the window (the window is not yet destroyed)
  Quit,      // the main window was destroyed
  Move,      // the window moved on the desktop
};

// Button bits as Windows reports them in mouse messages.
constexpr uint32_t kButtonLeft = 1, kButtonRight = 2, kButtonMiddle = 0x10;

struct Event {
  EventType type = EventType::Quit;
  WindowId window = kNoWindow;
  int vk = 0;
  bool shift = false;  // KeyDown: a Shift key was held
  bool alt = false;    // KeyDown: an Alt key was held
  int x = 0, y = 0;
  uint32_t buttons = 0;
  int wheel = 0;
  bool minimised = false;
  int width = 0, height = 0;
};

// Takes the next waiting event; false when none is waiting. Never blocks.
// Headless: each call to PumpStep advances the virtual clock and releases the
// script events that have fallen due.
bool PollEvent(Event* event);
// Called once at the start of each pump of the program's message loop. SDL: waits
// up to `waitMs` milliseconds for an event (0: no wait), returning at once when
// one arrives; the wait reads no event and never arms SDL's cross-thread wake-up.
// Headless: advances the virtual clock by one step (1 ms unless
// KOVA_HEADLESS_STEP_MS) whatever `waitMs` says, so runs stay deterministic.
// Web: gives the browser its turn: until the next display frame after a present,
// else for up to `waitMs` (input ends it early), else every 12 ms of work.
// SDL and headless, after CatchEndSignals: a SIGTERM, SIGINT or SIGHUP received since the
// last step becomes a Close event for the window that is up (the dialog, else the main
// window, else the splash), or a Quit event when none is.
void PumpStep(int waitMs);
// The display's refresh period in milliseconds, for a loop that shows at most one frame a
// refresh: SDL the main window's display mode (60 Hz when it reports none, as Xvfb); 0 in the
// browser, which shows a frame at the next display frame itself, and headless, whose frames
// follow its virtual clock.
int RefreshIntervalMs();
// Sleeps `ms` milliseconds of real time (SDL); no-op in the other backends.
void SleepMs(int ms);

// The cursor shapes; any other value hides the pointer over the program's windows.
constexpr int kCursorArrow = 104, kCursorPageBack = 123, kCursorPageForward = 124, kCursorHand = 125;
// Every shape, in the order the backends keep their cursors.
constexpr int kCursorShapes[] = {kCursorArrow, kCursorPageBack, kCursorPageForward, kCursorHand};
void SetCursor(int shape);

// ---------------------------------------------------------------- time

// Milliseconds since an arbitrary start; wraps at 2^32. Headless: virtual,
// starts at 100000.
uint32_t Milliseconds();
// The runtime's clock() in milliseconds. As on the system the engine was made
// for, it counts wall time since the program started (not CPU time, which
// would slow the beat clock whenever the pump waits). Headless: the same
// virtual counter as Milliseconds.
int64_t ProcessorClockMs();
struct LocalTime {
  int hour = 0, minute = 0, second = 0;
};
// Headless: KOVA_LOCALTIME (HH:MM, default 12:34), seconds 0.
LocalTime Now();

// ---------------------------------------------------------------- settings

// The 32-bit values under "Software\KOVA\KOVA" (the setup dialog's five, the window's
// place). Sdl: the text file
// $XDG_CONFIG_HOME/kova/settings (~/.config/kova/settings), or KOVA_SETTINGS,
// written atomically (a temporary file renamed over the old one). Headless: in
// memory unless KOVA_SETTINGS names a file.
//
// File format: UTF-8 text, one value a line, "name=value" with the value in
// decimal (0..4294967295); lines starting with "#" and lines that do not parse
// are ignored; names are compared exactly. Example:
//   # KOVA settings (Software\KOVA\KOVA)
//   Show setup=1
//   bpp=32
// Web: the browser's localStorage, key "Software\KOVA\KOVA\" + name, the value in decimal.
// False when the value is not stored (or the store cannot be read).
bool ReadSetting(const char* name, uint32_t* value);
// False when the store cannot be written; the value is then not kept.
bool WriteSetting(const char* name, uint32_t value);
// Several values in one write of the store: all of them are kept, or none.
struct SettingValue {
  const char* name;
  uint32_t value;
};
bool WriteSettings(const SettingValue* values, int count);

// ---------------------------------------------------------------- shell

// True for the targets the opener is given: addresses beginning with http:, https:,
// ftp: or mailto: (any case).
bool IsOpenableTarget(const char* target);
// Opens a link target with the desktop's opener (xdg-open TARGET, as an argument
// vector, never through a shell; xdg-open found in an absolute folder of PATH).
// Refuses any target IsOpenableTarget does not take. Headless records the target
// (OpenedTargets, and one line in the file KOVA_OPENED names) and starts nothing.
bool OpenExternal(const char* target);
// The http:// or https:// address the browser may open for `target`: true for those
// two schemes (any case) followed by a host, with no blank or control character.
bool IsWebLink(const char* target);
// Hands a file the program has just saved to the reader: the browser offers it as a
// download named `name`; the desktop has it in its folder already and does nothing.
// Headless records "name <- path" (OfferedFiles). False when the file cannot be offered.
bool OfferDownload(const char* path, const char* name);
// The Windows folder stand-in: KOVA_WINDIR, else $XDG_DATA_HOME, else ~/.local/share.
std::string WindowsFolder();
// The desktop's pictures folder: what `xdg-user-dir PICTURES` answers when that is
// a folder other than the home folder, else ~/Pictures.
std::string PicturesFolder();
// Writes a 640 x 480 frame (0x00RRGGBB) as PNG into PicturesFolder (made when
// missing) as kova-YYYYMMDD-HHMMSS.png by local wall-clock time, or with -2, -3 ...
// before ".png" when that name is taken; never overwrites. The name written in
// `name`; false with the reason in `error`.
bool SaveScreenshot(const uint32_t* frame, std::string* name, std::string* error);

// ---------------------------------------------------------------- files

// True when `a` and `b` are the same text with ASCII letters compared without case (the rule
// for file names, archive entries and kova.cfg's sections and keys; other bytes must be equal).
bool EqualNoCase(const char* a, const char* b);
// True when `text` begins with `prefix` under the same rule (every text begins with "").
bool StartsWithNoCase(const char* text, const char* prefix);

// Opens `name` (Windows form: "\" or "/" separators) relative to the working
// folder, matching each path component without regard to case. Write modes
// create the last component with the name as given when no match exists.
FILE* OpenFile(const char* name, const char* mode);
// The real path for `name` when it exists (same matching), else empty.
std::string ResolvePath(const char* name);
// Creates a folder (name in Windows form); true when it exists afterwards.
bool MakeFolder(const char* name);

// Writes `bytes` as the file `name` (one component, matched without regard to case) in
// `folder` (Windows form; "" is the working folder). The bytes go to a temporary file
// created exclusively beside the target (never through a link), every write is checked,
// the file is flushed to the disk and closed, and only then renamed over the target; on
// any failure the temporary file is removed and the target is as it was. Refused when
// the folder or the target is a symbolic link, or the target is a folder.
bool WriteWholeFile(const char* folder, const char* name, const std::string& bytes);
// How `name` in `folder` stands toward a file about to be written with `bytes`:
// Free (nothing there), Same (a regular file holding exactly these bytes), Taken
// (another file or folder) or Refused (a link there, or the folder missing or a link).
enum class FileSlot { Free, Same, Taken, Refused };
FileSlot CheckFileSlot(const char* folder, const char* name, const std::string& bytes);
// The real path of the open stream's file (links resolved); "" when unknown.
std::string OpenedFilePath(FILE* stream);
// True when the open stream's file lies below the working folder, links resolved.
bool InsideWorkingFolder(FILE* stream);

// How reading a whole host file ended; on any status but Ok nothing is handed over and errno
// says why (EFBIG for TooLarge, EIO for a read error that left none).
enum class HostRead { Ok, Missing, TooLarge, Failed, OutOfMemory };
// Reads the open `stream` whole, from its first byte to its end (not to the size it reported,
// so a file that shrinks or grows meanwhile gives what was really there), into a std::malloc
// block with a zero byte behind the bytes: `*data` (the caller's to std::free) and `*size`.
// TooLarge: more than `limit` bytes; Failed: the stream cannot be rewound or reports a read
// error, even after some bytes (a short read is never Ok); OutOfMemory. The caller closes the
// stream.
HostRead ReadHostStream(FILE* stream, size_t limit, unsigned char** data, size_t* size);
// Opens `path` (the system's form, as given; no case matching) and reads it as above into
// `bytes`. Missing: it does not open or is a folder.
HostRead ReadHostFile(const std::string& path, size_t limit, std::string* bytes);
HostRead ReadHostFile(const std::string& path, size_t limit, std::vector<unsigned char>* bytes);

// ---------------------------------------------------------------- the tools' writes

// Where a file written by a program (a tool's output, the settings store) may not go. Every
// such write is made as the reader's saves are: a temporary file beside the target opened
// O_CREAT|O_EXCL|O_NOFOLLOW, every step checked, flushed to the disk, renamed over the target
// last. Refused (a message saying why): a target that is a symbolic link or anything but a
// regular file; a folder along the path that is a link and lies inside one of `issueFolders`
// (an issue is someone else's folder: its links may point anywhere); and, unless
// `folderMayBeLink`, the output folder itself (the last folder of the path) being a link.
struct OutputRules {
  std::vector<std::string> issueFolders;  // system form; compared with links resolved
  bool folderMayBeLink = false;
  bool noReplace = false;  // a target already there is kept and the write fails with EEXIST
  bool durable = true;     // each file (and its rename) flushed to the disk before the write returns
};
// The rules of the tools: the working folder is an issue (plus `issue` when not empty).
OutputRules ToolOutputRules(const std::string& issue = std::string());
// Why `path` (system form) may not be written under `rules`; "" when it may.
std::string OutputProblem(const std::string& path, const OutputRules& rules);
// Why the folder `folder` may not be written into (it, or the folders on the way to it, fail the
// rules above; a folder still missing is judged by the folders before it); "" when it may.
std::string OutputFolderProblem(const std::string& folder, const OutputRules& rules);
// One file being written: Open makes the temporary, stream() takes the bytes, Commit puts it
// in place. Destroyed without a successful Commit, the temporary is removed and the target is
// as it was. Errors are whole sentences naming the path ("site/a.png is a symbolic link: ...").
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  bool Open(const std::string& path, const OutputRules& rules, std::string* error);
  FILE* stream() const { return stream_; }
  bool Commit(std::string* error);

 private:
  void Abandon();
  std::string path_, temp_, name_;
  int dir_ = -1;
  FILE* stream_ = nullptr;
  bool noReplace_ = false;
  bool durable_ = true;
};
// The whole of `bytes` written as above.
bool WriteHostFile(const std::string& path, const void* bytes, size_t size, const OutputRules& rules,
                   std::string* error);
// The one PNG encoder: the file's bytes into `png`.
bool EncodePng(const uint32_t* pixels, int width, int height, bool alpha, std::string* png,
               std::string* error);
// The one PNG writer: `pixels` rows top down, 0x00RRGGBB (RGB) or 0xAARRGGBB (`alpha`), 8 bits a
// channel, written as above. False with a sentence in `error`.
bool WritePngFile(const std::string& path, const uint32_t* pixels, int width, int height, bool alpha,
                  const OutputRules& rules, std::string* error);
// `text` with control characters (below 32, 127) shown as \xHH, for names printed to a terminal.
std::string PrintableName(const std::string& text);

// ---------------------------------------------------------------- reads of issue files

// True when `realPath` (links resolved) lies in one of the system's font folders (fontconfig's
// default directories: /usr/share/fonts, /usr/local/share/fonts, $XDG_DATA_HOME/fonts,
// ~/.local/share/fonts, ~/.fonts): a font of an issue may link there.
bool InSystemFontFolder(const std::string& realPath);
// True when `path` (system form) exists as a symbolic link.
bool IsLinkPath(const std::string& path);

// Paths in the system's own form, as a user gives them on a command line ("/" only, exact case).
enum class PathKind { Missing, Folder, File };
PathKind KindOfPath(const std::string& path);
// `path` made absolute: resolved (links, ".", "..") when it exists, else joined onto the working
// folder; no trailing "/" but for the root.
std::string AbsolutePath(const std::string& path);
// Makes `path` the working folder; false when it is no folder that can be entered.
bool SetWorkingFolder(const std::string& path);

// ---------------------------------------------------------------- audio

// Fills `frames` stereo frames of 16-bit samples (interleaved L R).
using AudioCallback = void (*)(int16_t* out, int frames, void* user);

// Opens the device at 44100 Hz, 16-bit stereo and starts pulling through
// `callback` on the device's own thread. Headless: the callback is pulled as
// the virtual clock advances (44.1 frames per ms), and the samples are written
// to the WAV file KOVA_AUDIO_OUT when set. False when there is no device.
bool OpenAudio(AudioCallback callback, void* user);
void CloseAudio();
bool AudioOpen();
// Guard for data shared with the callback.
void LockAudio();
void UnlockAudio();

// ---------------------------------------------------------------- headless
//
// KOVA_SCRIPT: one event a line, "#" starts a comment line, blank lines are
// skipped. Each line is a time in virtual milliseconds since Init, then one of
//   key NAME       NAME as SDL names keys: Return, Escape, Space, Tab, Up, Down,
//                  Left, Right, PageUp, PageDown, Home, End, Backspace, F1..F12,
//                  A..Z, 0..9
//   click X Y      left button down and up at X, Y
//   rclick X Y     right button down and up
//   move X Y       pointer moves to X, Y
//   wheel +1|-1    one wheel step: +1 toward the reader, -1 away
//   snap FILE      writes the page last presented (640 x 480) as PNG to FILE
//   snapwindow FILE  the dialog or the splash when one is up, at its own size;
//                  else the same as snap
//   close          the user closes the window that is up
// NAME may also be one of the punctuation keys - = , . ; / ' [ ] \ ` (as SDL
// names them) and "Alt+NAME" holds Alt. A script whose last event has fired and
// was no `close` closes the window that is up 60 virtual seconds later, as
// `close` would, and says so on stderr.
// An event fires at the first pump whose virtual time has reached its time and
// goes to the window that is up (the dialog, else the splash, else the main
// window; no window: dropped), positions in that window's pixels. A line that
// does not parse makes Init fail naming the line. The same script always
// gives the same events at the same pumps.
//
// The functions below inspect or steer the headless backend (tests, tools);
// with the SDL backend they do nothing and return empty values.

// Parses script text (the KOVA_SCRIPT grammar) and queues its events, times
// counted from now. False with LastError naming the line when a line does not parse.
bool LoadScript(const std::string& text);
// Queues one event for the next pump, as if it came from the user.
void InjectEvent(const Event& event);
// The last presented frame as 640 x 480 pixels 0x00RRGGBB (black before the
// first present), expanded from the back buffer's depth.
std::vector<uint32_t> PresentedFrame();
// Writes PresentedFrame as an 8-bit RGB PNG; false when the file cannot be written.
bool SnapFrame(const char* path);
// How many times the back buffer reached the screen.
int PresentCount();
// Every message box so far as "caption: text".
const std::vector<std::string>& MessageLog();
// Every OpenExternal target so far.
const std::vector<std::string>& OpenedTargets();
// Every OfferDownload so far as "name <- path".
const std::vector<std::string>& OfferedFiles();
// Extra bytes at the end of each back buffer row (a padded pitch); applies to
// back buffers created afterwards.
void SetBackBufferPadding(int bytes);
// Resizes the main window's client area (queues a Size event) or minimises /
// restores it (queues Activate and Size events).
void SetClientSize(int width, int height);
void SetMinimised(bool minimised);
// The splash and dialog as last created or presented (empty when none).
struct WindowRecord {
  bool exists = false;
  std::string caption;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> mask;
};
WindowRecord SplashRecord();
WindowRecord DialogRecord();
// The cursor shape last set (0 before any).
int CurrentCursor();
// Makes one operation fail from now on (`fail` true) or work again, to test failure
// paths: "window" (CreateMainWindow), "device" (OpenVideoDevice), "backbuffer"
// (CreateBackBuffer), "lock" (LockBackBuffer), "splash", "dialog", "audio" (OpenAudio).
void SetHeadlessFailure(const std::string& operation, bool fail);
// Moves the virtual clock forward by `ms` without a pump (script events fall due
// at the next pump; audio is not mixed for the skipped time).
void AdvanceClock(uint32_t ms);

}  // namespace kova::platform
