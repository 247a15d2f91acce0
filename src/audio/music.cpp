// Music files opened by their extension, the sound switch and the audio library's Reset.
#include "audio/music.h"

#include <cstring>
#include <vector>

#include "audio/plugin_host.h"
#include "audio/sound_effects.h"
#include "vfs/vfs.h"

namespace kova {

bool SoundOn = true;

namespace {

constexpr unsigned kModuleFlags = kAudioLoop;
constexpr unsigned kMp3Flags = kAudioAutoFree;

bool EndsWith(const char* name, const char* ext) {
  size_t n = std::strlen(name);
  if (n < 4) return false;
  for (int i = 0; i < 4; ++i) {
    char a = name[n - 4 + i], b = ext[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

MusicHandle TryOpen(const char* name, int reverbOn, float reverbTime, float reverbMix) {
  MusicHandle music;
  StartOutput();
  if (EndsWith(name, ".mt2")) {
    AudioHandle stream = StartPluginModule(name);
    if (!stream) return music;
    ApplyReverb(stream, reverbOn, reverbTime, reverbMix);
    PlayChannel(stream, false);
    music.kind = MusicKind::PluginModule;
    music.stream = stream;
    return music;
  }
  FileBytes bytes = ReadWholeFile(name);
  if (bytes.size() <= 0) return music;
  if (EndsWith(name, ".mp3")) {
    AudioHandle stream = CreateMp3Stream(bytes.data(), size_t(bytes.size()), kMp3Flags);
    if (!stream) return music;
    ApplyReverb(stream, reverbOn, reverbTime, reverbMix);
    PlayChannel(stream, true);
    music.kind = MusicKind::Mp3Stream;
    music.stream = stream;
    return music;
  }
  AudioHandle module = CreateModule(bytes.data(), size_t(bytes.size()), kModuleFlags);
  if (!module) return music;
  ApplyReverb(module, reverbOn, reverbTime, reverbMix);
  PlayChannel(module, true);
  music.kind = MusicKind::Module;
  music.module = module;
  return music;
}

}  // namespace

void ResetAudio() {
  // The plug-in and the effects free their streams and samples while the mixer still runs.
  ResetPluginHost();
  ResetSoundEffects();
  ResetMixer();
  SoundOn = true;
}

MusicHandle OpenMusic(const char* name, int reverbOn, float reverbTime, float reverbMix) {
  if (!name) return MusicHandle{};
  MusicHandle music = TryOpen(name, reverbOn, reverbTime, reverbMix);
  if (music.kind != MusicKind::None) return music;
  const char* separator = std::strpbrk(name, "\\/");
  if (separator) music = TryOpen(separator + 1, reverbOn, reverbTime, reverbMix);
  return music;
}

void ApplyReverb(AudioHandle channel, int on, float time, float mix) {
  if (!on) return;
  AudioHandle effect = AttachReverb(channel);
  if (!effect) return;
  ReverbParameters p;
  p.inGain = 0.0f;
  p.mix = mix;
  p.timeMs = time;
  p.hfRatio = 0.001f;
  SetReverbParameters(effect, p);
}

void CloseMusic(MusicHandle music) {
  switch (music.kind) {
    case MusicKind::Module:
      StopChannel(music.module);
      FreeModule(music.module);
      break;
    case MusicKind::Mp3Stream:
      StopChannel(music.stream);  // created to free itself when stopped
      break;
    case MusicKind::PluginModule: StopPluginModule(music.stream); break;
    case MusicKind::None: break;
  }
}

}  // namespace kova
