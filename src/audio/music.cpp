// Music files opened by their extension or first bytes, the loudness matching, the sound switch
// and the audio library's Reset.
#include "audio/music.h"

#include <cstring>
#include <string>
#include <vector>

#include "audio/loudness.h"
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

// The containers libsndfile reads for us, by their first bytes.
bool IsSoundFile(const uint8_t* d, size_t n) {
  if (n >= 12 && (std::memcmp(d, "RIFF", 4) == 0 || std::memcmp(d, "RF64", 4) == 0) &&
      std::memcmp(d + 8, "WAVE", 4) == 0)
    return true;
  return n >= 4 && (std::memcmp(d, "fLaC", 4) == 0 || std::memcmp(d, "OggS", 4) == 0);
}

// The loudness of one file measured ahead (PrepareMusicLoudness), for its next opening.
struct PreparedLoudness {
  std::string name;
  TrackLoudness loudness;
};
PreparedLoudness Prepared;

// What the loudness matching of one opening needs: the target, and the file's loudness when it
// was measured ahead.
struct LoudnessMatch {
  float target = 0.0f;  // a level below 0 LUFS; anything else is off
  const TrackLoudness* ahead = nullptr;
};

// The channel's gain for the loudness target.
void MatchLoudness(AudioHandle channel, MusicFormat format, const FileBytes& bytes,
                   const LoudnessMatch& match) {
  if (!(match.target < 0.0f)) return;
  const TrackLoudness t =
      match.ahead ? *match.ahead : MeasureTrackLoudness(format, bytes.data(), size_t(bytes.size()));
  if (t.known) SetChannelGain(channel, LoudnessGain(t.lufs, match.target));
}

MusicHandle TryOpen(const char* name, int reverbOn, float reverbTime, float reverbMix,
                    const LoudnessMatch& loudness) {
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
  // A decoded stream (MP3 by its extension, a sound file by its first bytes): matched, with
  // its reverb, playing in a loop.
  const bool mp3 = EndsWith(name, ".mp3");
  if (mp3 || IsSoundFile(bytes.data(), size_t(bytes.size()))) {
    AudioHandle stream = mp3 ? CreateMp3Stream(bytes.data(), size_t(bytes.size()), kMp3Flags)
                             : CreateSoundFileStream(bytes.data(), size_t(bytes.size()), kMp3Flags);
    if (!stream) return music;
    MatchLoudness(stream, mp3 ? MusicFormat::Mp3 : MusicFormat::SoundFile, bytes, loudness);
    ApplyReverb(stream, reverbOn, reverbTime, reverbMix);
    PlayChannel(stream, true);
    music.kind = mp3 ? MusicKind::Mp3Stream : MusicKind::SoundFileStream;
    music.stream = stream;
    return music;
  }
  AudioHandle module = CreateModule(bytes.data(), size_t(bytes.size()), kModuleFlags);
  if (!module) return music;
  MatchLoudness(module, MusicFormat::Module, bytes, loudness);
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
  Prepared = PreparedLoudness{};
  SoundOn = true;
}

MusicHandle OpenMusic(const char* name, int reverbOn, float reverbTime, float reverbMix,
                      float loudnessTarget) {
  if (!name) return MusicHandle{};
  LoudnessMatch match;
  match.target = loudnessTarget;
  if (!Prepared.name.empty() && Prepared.name == name) match.ahead = &Prepared.loudness;
  MusicHandle music = TryOpen(name, reverbOn, reverbTime, reverbMix, match);
  const char* separator = std::strpbrk(name, "\\/");
  if (music.kind == MusicKind::None && separator)
    music = TryOpen(separator + 1, reverbOn, reverbTime, reverbMix, match);
  if (match.ahead) Prepared = PreparedLoudness{};
  return music;
}

void PrepareMusicLoudness(const char* name) {
  Prepared = PreparedLoudness{};
  if (!name || !name[0]) return;
  Prepared.loudness = MusicLoudness(name);
  Prepared.name = name;
}

TrackLoudness MusicLoudness(const char* name) {
  if (!name || EndsWith(name, ".mt2")) return TrackLoudness{};
  FileBytes bytes = ReadWholeFile(name);
  const char* separator = std::strpbrk(name, "\\/");
  if (bytes.size() <= 0 && separator) bytes = ReadWholeFile(separator + 1);
  if (bytes.size() <= 0) return TrackLoudness{};
  const MusicFormat format = EndsWith(name, ".mp3")                            ? MusicFormat::Mp3
                             : IsSoundFile(bytes.data(), size_t(bytes.size())) ? MusicFormat::SoundFile
                                                                               : MusicFormat::Module;
  return MeasureTrackLoudness(format, bytes.data(), size_t(bytes.size()));
}

std::string MusicProblem(const char* name) {
  if (!name) return std::string();
  const char* separator = std::strpbrk(name, "\\/");
  VirtualFile* f = vfopen(name, "rb");
  if (!f && separator) f = vfopen(separator + 1, "rb");
  if (!f) return std::string();
  uint8_t head[12] = {};
  const size_t got = vfread(head, 1, sizeof head, f);
  vfclose(f);
  // An .mt2 file is its plug-in's to judge; a WAV, FLAC or Ogg file that libsndfile refused is
  // of a kind that plays, only this one does not.
  if (EndsWith(name, ".mt2")) return std::string(name) + ": the .mt2 plug-in cannot play it";
  if (IsSoundFile(head, got))
    return std::string(name) + ": a damaged or unsupported WAV, FLAC, Ogg or Opus file";
  return std::string(name) + ": not a module, MP3, .mt2, Ogg, Opus, FLAC or WAV track";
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
    case MusicKind::SoundFileStream:
      StopChannel(music.stream);  // created to free itself when stopped
      break;
    case MusicKind::PluginModule: StopPluginModule(music.stream); break;
    case MusicKind::None: break;
  }
}

}  // namespace kova
