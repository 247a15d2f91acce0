// Plug-in host: library loading, the In_Module set-up, the output ring and the stream callback.
#include "audio/plugin_host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "vfs/vfs.h"

namespace kova {
namespace {

constexpr char kPluginName[] = "in_mt2.so";
// How long a paced mixer waits for a plug-in that has not reached its end.
constexpr auto kPacedWait = std::chrono::seconds(3);

struct HostState {
  // The one lock of the ring: indices, fill count and frame data.
  std::mutex lock;
  std::condition_variable written;
  int16_t ring[kOutputRingFrames * 2];
  int readIndex = 0, writeIndex = 0;
  // Changed under the lock; CanWrite reads it without (a stale value only moves one write).
  std::atomic<int> fill{0};
  // The plug-in said it has reached its end (it polls IsPlaying then).
  std::atomic<bool> ended{false};
  std::atomic<int> restarts{0};
  bool flowing = false;  // mixing thread only
  bool paced = false;
  std::string path;      // what the plug-in is asked to play, kept for restarts
  std::string tempFile;  // a private copy of an archive entry, removed at stop
  void* library = nullptr;
  In_Module* module = nullptr;
  AudioHandle stream = 0;
};

// The host's state; the ring part is shared with the plug-in's and the mixer's threads.
HostState host;

void Nothing() {}
void NothingWindow(PluginWindow) {}
void NothingInt(int) {}
int Zero() { return 0; }

int OutOpen(int, int, int, int, int) { return 1997; }

int OutWrite(char* buffer, int length) {
  if (length < 0 || length % 4 != 0) return 1;
  int frames = length / 4;
  {
    std::lock_guard<std::mutex> lock(host.lock);
    // More than the ring can hold would overwrite unread frames: keep what fits.
    frames = std::min(frames, kOutputRingFrames - host.fill.load());
    int first = std::min(frames, kOutputRingFrames - host.writeIndex);
    std::memcpy(host.ring + 2 * host.writeIndex, buffer, size_t(first) * 4);
    std::memcpy(host.ring, buffer + size_t(first) * 4, size_t(frames - first) * 4);
    host.writeIndex = (host.writeIndex + frames) % kOutputRingFrames;
    host.fill += frames;
  }
  host.written.notify_all();
  return 0;
}

int OutCanWrite() { return (44100 - host.fill) * 4; }

int OutIsPlaying() {
  // A plug-in asks this once it has written its last frame.
  host.ended = true;
  host.written.notify_all();
  return 0;
}

int OutPause(int) { return 0; }
void OutFlush(int) {}
int OutGetOutputTime() { return 1000; }

Out_Module output = {
    kOutModuleVersion, "Nullsoft waveOut plug-in v2.3",
    4997368,           nullptr,
    nullptr,           &NothingWindow,
    &NothingWindow,    &Nothing,
    &Nothing,          &OutOpen,
    &Nothing,          &OutWrite,
    &OutCanWrite,      &OutIsPlaying,
    &OutPause,         &NothingInt,
    &NothingInt,       &OutFlush,
    &OutGetOutputTime, &Zero,
};

void SaVsaInit(int, int) {}
void AddPcm(void*, int, int, int) {}
void SaAdd(void*, int, int) {}
int VsaGetMode(int*, int*) { return 0; }
void VsaAdd(void*, int) {}
void VsaSetInfo(int, int) {}
int DspDoSamples(short*, int, int, int, int) { return 0; }
void EqSet(int, char*, int) {}
void SetInfo(int, int, int, int) {}

void EmptyRing() {
  std::lock_guard<std::mutex> lock(host.lock);
  std::memset(host.ring, 0, sizeof host.ring);
  host.readIndex = host.writeIndex = 0;
  host.fill = 0;
}

std::string ProgramFolder() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  buffer[n] = 0;
  char* slash = std::strrchr(buffer, '/');
  if (!slash) return std::string();
  *slash = 0;
  return buffer;
}

#ifndef KOVA_PLUGIN_DIR
#define KOVA_PLUGIN_DIR "lib/kova"
#endif

// Where the plug-in may come from, by absolute path only: the install's own plug-in folder
// (PREFIX/bin/../KOVA_PLUGIN_DIR) and the program's folder (the build tree, where the plug-in is
// built beside the programs that play music). Never a bare name: dlopen would search
// LD_LIBRARY_PATH, whose empty or relative entries mean the working folder, which is the issue.
std::vector<std::string> PluginCandidates() {
  const std::string program = ProgramFolder();
  if (program.empty() || program[0] != '/') return {};
  return {program + "/../" + KOVA_PLUGIN_DIR + "/" + kPluginName, program + "/" + kPluginName};
}

bool LoadPlugin() {
#ifdef __EMSCRIPTEN__
  // The browser build loads no shared libraries (and runs no decoder threads): a track for
  // the plug-in does not open there, as on a desktop without the plug-in.
  return false;
#endif
  if (host.library) return true;
  // The plug-in's own libraries are looked up by the loader too, along LD_LIBRARY_PATH: for the
  // time of the load the working folder is the root, so an empty or relative entry there never
  // reaches the files.
  const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool moved = here >= 0 && chdir("/") == 0;
  void* library = nullptr;
  for (const std::string& path : PluginCandidates()) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library) break;
  }
  if (moved && fchdir(here) != 0) {
    // The working folder cannot be entered again: nothing the reader opens would be found.
    if (library) dlclose(library);
    library = nullptr;
  }
  if (here >= 0) close(here);
  if (!library) return false;
  if (!dlsym(library, "winampGetInModule2")) {
    dlclose(library);
    return false;
  }
  host.library = library;
  return true;
}

// The plug-in reads files itself: give it a real path for a loose file, a private
// copy for an archive entry; empty when the name cannot be opened at all.
std::string PathForPlugin(const char* name) {
  VirtualFile* file = vfopen(name, "rb");
  if (!file) return std::string();
  // The path of the very file vfopen found, so the plug-in reads nothing else.
  std::string real =
      file->kind == VirtualFileKind::Loose ? platform::OpenedFilePath(file->stream) : std::string();
  if (!real.empty()) {
    vfclose(file);
    return real;
  }
  FileBytes bytes = vfreadall(file);
  vfclose(file);
  if (!bytes.ok()) return std::string();
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/kova-XXXXXX.mt2";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back(0);
  int fd = mkstemps(path.data(), 4);
  if (fd < 0) return std::string();
  bool ok = write(fd, bytes.data(), size_t(bytes.size())) == ssize_t(bytes.size());
  close(fd);
  if (!ok) {
    unlink(path.data());
    return std::string();
  }
  host.tempFile = path.data();
  return host.tempFile;
}

void RemoveTempFile() {
  if (!host.tempFile.empty()) unlink(host.tempFile.c_str());
  host.tempFile.clear();
}

uint32_t PullRing(AudioHandle, void* buffer, uint32_t length, void*) {
  In_Module* module = host.module;
  if (length % 4 != 0 || !module) return 0;
  int frames = int(length / 4);
  std::unique_lock<std::mutex> lock(host.lock);
  if (host.fill < frames && host.paced) {
    // Nobody listens in real time: wait for the decoder instead of taking its
    // lag for the end of the module, so that the same run gives the same sound.
    host.written.wait_for(lock, kPacedWait, [&] { return host.fill >= frames || host.ended; });
  }
  if (host.fill < frames) {
    lock.unlock();
    if (host.flowing) {
      module->Stop();
      host.ended = false;
      if (module->Play(host.path.c_str()) != 0) host.ended = true;
      host.flowing = false;
      ++host.restarts;
    }
    std::memset(buffer, 0, length);
    return length;
  }
  auto* out = static_cast<int16_t*>(buffer);
  int first = std::min(frames, kOutputRingFrames - host.readIndex);
  std::memcpy(out, host.ring + 2 * host.readIndex, size_t(first) * 4);
  std::memcpy(out + 2 * first, host.ring, size_t(frames - first) * 4);
  host.readIndex = (host.readIndex + frames) % kOutputRingFrames;
  host.fill -= frames;
  lock.unlock();
  host.flowing = true;
  return length;
}

void QuitModule() {
  if (!host.module) return;
  host.module->Stop();
  host.module->Quit();
  host.module = nullptr;
}

}  // namespace

AudioHandle StartPluginModule(const char* name) {
  if (host.module) StopPluginModule(host.stream);
  EmptyRing();
  host.flowing = false;
  host.ended = false;
  host.restarts = 0;
  if (!name || !LoadPlugin()) return 0;
  auto get = reinterpret_cast<GetInModule2Function>(dlsym(host.library, "winampGetInModule2"));
  In_Module* module = get ? get() : nullptr;
  if (!module) return 0;
  host.path = PathForPlugin(name);
  if (host.path.empty()) return 0;
  host.paced = AudioIsPaced();

  module->hMainWindow = nullptr;
  module->hDllInstance = host.library;
  module->SAVSAInit = &SaVsaInit;
  module->SAVSADeInit = &Nothing;
  module->SAAddPCMData = &AddPcm;
  module->SAGetMode = &Zero;
  module->SAAdd = &SaAdd;
  module->VSAAddPCMData = &AddPcm;
  module->VSAGetMode = &VsaGetMode;
  module->VSAAdd = &VsaAdd;
  module->VSASetInfo = &VsaSetInfo;
  module->dsp_isactive = &Zero;
  module->dsp_dosamples = &DspDoSamples;
  module->EQSet = &EqSet;
  module->SetInfo = &SetInfo;
  output.hDllInstance = host.library;
  module->outMod = &output;

  module->Init();
  // A non-zero answer is the plug-in claiming the file outright; it is played
  // like any other. A file the plug-in cannot play makes the track unopenable.
  module->IsOurFile(host.path.c_str());
  if (module->Play(host.path.c_str()) != 0) {
    module->Quit();
    RemoveTempFile();
    return 0;
  }
  host.module = module;
  host.stream = CreateUserStream(kAudioRate, &PullRing, nullptr);
  if (!host.stream) {
    QuitModule();
    RemoveTempFile();
    return 0;
  }
  return host.stream;
}

void StopPluginModule(AudioHandle stream) {
  // The stream goes first: its callback may restart the module on the mixer's thread.
  FreeStream(stream);
  if (stream == host.stream) host.stream = 0;
  QuitModule();
  RemoveTempFile();
}

Out_Module* PluginOutput() { return &output; }

int OutputRingFill() {
  std::lock_guard<std::mutex> lock(host.lock);
  return host.fill;
}

int PluginRestarts() { return host.restarts; }

void ResetPluginHost() {
  if (host.module) StopPluginModule(host.stream);
  RemoveTempFile();
  EmptyRing();
  host.ended = false;
  host.restarts = 0;
  host.flowing = false;
  host.paced = false;
  host.path.clear();
  host.stream = 0;
}

}  // namespace kova
