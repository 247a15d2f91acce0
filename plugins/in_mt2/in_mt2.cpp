// in_mt2: an input plug-in that decodes tracker modules (MadTracker 2 and every
// format libopenmpt reads) on a thread of its own and writes through the host's output module.
#include <libopenmpt/libopenmpt.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/plugin_interface.h"

namespace {

constexpr int kRate = 44100;
constexpr int kChunkFrames = 576;  // frames decoded per write

In_Module plugin;  // defined below, returned by winampGetInModule2

struct Decoder {
  std::mutex mutex;  // Play/Stop from the host's threads
  std::thread thread;
  std::atomic<bool> stop{false};
  openmpt_module* mod = nullptr;
  std::atomic<int> positionMs{0};
  int lengthMs = 0;
  // A host that exits without Stop still gets the thread ended cleanly.
  ~Decoder() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
};

Decoder decoder;

bool ReadFile(const char* name, std::vector<char>* bytes) {
  FILE* f = std::fopen(name, "rb");
  if (!f) return false;
  char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes->insert(bytes->end(), block, block + n);
  std::fclose(f);
  return !bytes->empty();
}

void DecodeLoop() {
  Out_Module* out = plugin.outMod;
  int16_t pcm[kChunkFrames * 2];
  while (!decoder.stop) {
    if (out->CanWrite() < kChunkFrames * 4) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    size_t frames = openmpt_module_read_interleaved_stereo(decoder.mod, kRate, kChunkFrames, pcm);
    if (frames == 0) break;
    out->Write(reinterpret_cast<char*>(pcm), int(frames * 4));
    decoder.positionMs = int(openmpt_module_get_position_seconds(decoder.mod) * 1000.0);
  }
  // The end of the tune: wait, as every plug-in does, until the output has played it.
  while (!decoder.stop && out->IsPlaying()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  while (!decoder.stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void StopLocked() {
  if (decoder.thread.joinable()) {
    decoder.stop = true;
    decoder.thread.join();
  }
  if (decoder.mod) {
    openmpt_module_destroy(decoder.mod);
    decoder.mod = nullptr;
    if (plugin.outMod) plugin.outMod->Close();
  }
  decoder.positionMs = 0;
}

void Config(PluginWindow) {}
void About(PluginWindow) {}
void Init() {}
void Quit() {
  std::lock_guard<std::mutex> lock(decoder.mutex);
  StopLocked();
}

openmpt_module* OpenModule(const char* file) {
  std::vector<char> bytes;
  if (!ReadFile(file, &bytes)) return nullptr;
  return openmpt_module_create_from_memory2(bytes.data(), bytes.size(), &openmpt_log_func_silent, nullptr,
                                            &openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr);
}

// The module's length in milliseconds within int: a damaged module can claim an endless one.
int LengthMs(openmpt_module* mod) {
  const double ms = openmpt_module_get_duration_seconds(mod) * 1000.0;
  if (!(ms > 0)) return 0;
  return ms >= double(INT_MAX) ? INT_MAX : int(ms);
}

void GetFileInfo(const char* file, char* title, int* lengthMs) {
  if (!file || !*file) {
    std::lock_guard<std::mutex> lock(decoder.mutex);
    if (lengthMs) *lengthMs = decoder.lengthMs;
    return;
  }
  openmpt_module* mod = OpenModule(file);
  if (!mod) return;
  if (lengthMs) *lengthMs = LengthMs(mod);
  if (title) {
    const char* t = openmpt_module_get_metadata(mod, "title");
    std::snprintf(title, 256, "%s", t ? t : "");
    openmpt_free_string(t);
  }
  openmpt_module_destroy(mod);
}

int InfoBox(const char*, PluginWindow) { return 0; }
// The host decides by extension; the module is recognised by content at Play.
int IsOurFile(const char*) { return 0; }

int Play(const char* file) {
  std::lock_guard<std::mutex> lock(decoder.mutex);
  StopLocked();
  if (!plugin.outMod) return 1;
  openmpt_module* mod = OpenModule(file);
  if (!mod) return -1;
  if (plugin.outMod->Open(kRate, 2, 16, -1, -1) < 0) {
    openmpt_module_destroy(mod);
    return 1;
  }
  // Once through: the host hears the end (the output runs dry) and starts it again.
  openmpt_module_set_repeat_count(mod, 0);
  // No random dither: the same file gives the same samples every time.
  openmpt_module_ctl_set_integer(mod, "dither", 0);
  decoder.mod = mod;
  decoder.lengthMs = LengthMs(mod);
  decoder.stop = false;
  decoder.thread = std::thread(&DecodeLoop);
  return 0;
}

void Pause() {}
void UnPause() {}
int IsPaused() { return 0; }
void Stop() {
  std::lock_guard<std::mutex> lock(decoder.mutex);
  StopLocked();
}
int GetLength() { return decoder.lengthMs; }
int GetOutputTime() { return decoder.positionMs; }
void SetOutputTime(int) {}
void SetVolume(int) {}
void SetPan(int) {}

}  // namespace

extern "C" __attribute__((visibility("default"))) In_Module* winampGetInModule2() {
  plugin.version = kInModuleVersion;
  plugin.description = "MadTracker 2 module decoder (libopenmpt)";
  plugin.FileExtensions = "MT2\0MadTracker 2 Module (*.MT2)\0";
  plugin.is_seekable = 0;
  plugin.UsesOutputPlug = 1;
  plugin.Config = &Config;
  plugin.About = &About;
  plugin.Init = &Init;
  plugin.Quit = &Quit;
  plugin.GetFileInfo = &GetFileInfo;
  plugin.InfoBox = &InfoBox;
  plugin.IsOurFile = &IsOurFile;
  plugin.Play = &Play;
  plugin.Pause = &Pause;
  plugin.UnPause = &UnPause;
  plugin.IsPaused = &IsPaused;
  plugin.Stop = &Stop;
  plugin.GetLength = &GetLength;
  plugin.GetOutputTime = &GetOutputTime;
  plugin.SetOutputTime = &SetOutputTime;
  plugin.SetVolume = &SetVolume;
  plugin.SetPan = &SetPan;
  return &plugin;
}
