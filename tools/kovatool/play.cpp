// kovatool play: a music file through the engine's own player and mixer, offline, into a WAV file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_library.h"
#include "audio/music.h"
#include "commands.h"
#include "config/config.h"
#include "platform/platform.h"
#include "session.h"
#include "vfs/archive.h"
#include "vfs/vfs.h"

namespace kova::tool {
namespace {

constexpr int kRate = 44100;

int Usage() {
  std::fprintf(stderr,
               "usage: kovatool play FILE [--seconds S] [--reverb TIME MIX] [--volume V] -o OUT.wav\n");
  return 2;
}

bool ReadNumber(const char* text, double low, double high, double* out) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (!end || end == text || *end || !(v >= low && v <= high)) return false;
  *out = v;
  return true;
}

void Put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// 44100 Hz, 16-bit, stereo PCM. Written under a temporary name and renamed when complete.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::string h = "RIFF";
  Put32(h, 36 + dataBytes);
  h += "WAVEfmt ";
  Put32(h, 16);
  Put16(h, 1);  // PCM
  Put16(h, 2);
  Put32(h, kRate);
  Put32(h, kRate * 4);
  Put16(h, 4);
  Put16(h, 16);
  h += "data";
  Put32(h, dataBytes);
  for (int16_t v : samples) {
    h += static_cast<char>(v & 0xFF);
    h += static_cast<char>((v >> 8) & 0xFF);
  }
  std::string error;
  if (platform::WriteHostFile(path, h.data(), h.size(), platform::ToolOutputRules(), &error)) return true;
  std::fprintf(stderr, "kovatool play: %s\n", error.c_str());
  return false;
}

// One playlist track made of the options, through kova.cfg's own reading, so the reverb
// values are clamped exactly as the configuration clamps them.
void MakeTrack(const char* file, bool reverb, const std::string& time, const std::string& mix) {
  ResetConfig();
  int n = 0;
  auto add = [&n](const char* key, const std::string& value) {
    ConfigEntry& e = ConfigTable[n++];
    std::snprintf(e.section, sizeof e.section, "!music");
    std::snprintf(e.key, sizeof e.key, "%s", key);
    std::snprintf(e.value, sizeof e.value, "%s", value.c_str());
  };
  add("file1", file);
  add("title1", "kovatool play");
  add("dur1", "1000");
  if (reverb) {
    add("reverb1", "on");
    add("reverb1time", time);
    add("reverb1mix", mix);
  }
  ConfigEntryCount = n;
  ApplyConfig();
}

}  // namespace

int Play(int argc, char** argv) {
  const char* file = nullptr;
  std::string out, reverbTime, reverbMix;
  double seconds = 10, volume = 100;
  bool reverb = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      if (!ReadNumber(argv[++i], 0, 3600, &seconds)) return Usage();
    } else if (a == "--volume" && i + 1 < argc) {
      if (!ReadNumber(argv[++i], 0, 100, &volume)) return Usage();
    } else if (a == "--reverb" && i + 2 < argc) {
      double t, m;
      if (!ReadNumber(argv[i + 1], -1e9, 1e9, &t) || !ReadNumber(argv[i + 2], -1e9, 1e9, &m)) return Usage();
      reverb = true;
      reverbTime = argv[i + 1];
      reverbMix = argv[i + 2];
      i += 2;
    } else if (a == "-o" && i + 1 < argc) {
      out = argv[++i];
    } else if (a[0] == '-' || file) {
      return Usage();
    } else {
      file = argv[i];
    }
  }
  if (!file || out.empty()) return Usage();
  if (!EnterIssue(".", "play")) return 1;
  // The file is found as the reader finds music: loose files, then the archive if there is one.
  OpenIssueArchive();
  int status = 1;
  if (!StartOfflineAudio()) {
    std::fprintf(stderr, "kovatool play: the audio layer cannot start\n");
  } else {
    // The issue's loudness target, if it has one, as the reader would apply it.
    LoadConfig();
    const float loudnessTarget = Config.musicLoudness;
    MakeTrack(file, reverb, reverbTime, reverbMix);
    SoundOn = true;
    // Music and streams at the volume asked for; samples as they are.
    const int level = static_cast<int>(volume);
    SetGlobalVolumes(level, -1, level);
    const Track& t = Tracks[0];
    MusicHandle music;
    {
      OutsideNamesScope typed;  // the FILE named on the command line may lie anywhere
      // The name as typed: the track keeps only the reverb, its file name field is cut short.
      music = OpenMusic(file, t.reverbOn, t.reverbTime, t.reverbMix, loudnessTarget);
      if (music.kind != MusicKind::None) {
        const TrackLoudness loudness = MusicLoudness(file);
        if (loudness.known)
          std::printf("%s: integrated loudness %.1f LUFS (%s)\n", file, loudness.lufs,
                      loudness.fromTags ? "from its tags" : "its first 30 s");
        else
          std::printf("%s: integrated loudness not known\n", file);
      }
    }
    if (music.kind == MusicKind::None) {
      // The player's own failure, as start-up shows it, and why.
      std::string problem;
      {
        OutsideNamesScope typed;
        problem = MusicProblem(file);
      }
      if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
      std::fprintf(stderr, "kovatool play: Couldn't load module (%s)\n", file);
    } else {
      const size_t frames = static_cast<size_t>(seconds * kRate + 0.5);
      std::vector<int16_t> samples(frames * 2);
      constexpr size_t kChunk = 1024;  // what a device would ask for at a time
      for (size_t done = 0; done < frames; done += kChunk) {
        const size_t n = frames - done < kChunk ? frames - done : kChunk;
        RenderAudio(samples.data() + done * 2, static_cast<int>(n));
      }
      CloseMusic(music);
      if (WriteWav(out, samples))
        status = 0;
      else
        std::fprintf(stderr, "kovatool play: cannot write %s\n", out.c_str());
    }
    SoundOn = false;
    StopAudio();
  }
  ResetConfig();
  LeaveIssue();
  return status;
}

}  // namespace kova::tool
