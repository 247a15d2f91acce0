// Sound effects: loading from the file layer, playing, the viewer's three sounds.
#include "audio/sound_effects.h"

#include <vector>

#include "audio/music.h"
#include "config/config.h"
#include "vfs/vfs.h"

namespace kova {

// Keeps each effect as a heap cell holding its sample handle, where a null cell means not loaded.
// LoadEffect fills the cell, PlayEffect reads it and FreeEffect empties it, so playing or freeing
// an unloaded effect does nothing. The on/off flags are tested in PlayUiSound; PlayEffect itself
// plays whatever they say.
bool SoundEffectsOn = true;
SoundEffect ArticleSound, PageSound, BackSound;

const SoundEffectSlot kSoundEffects[3] = {
    {"article", &ArticleSound, &ConfigValues::soundArticle},
    {"page", &PageSound, &ConfigValues::soundPage},
    {"back", &BackSound, &ConfigValues::soundBack},
};

namespace {
constexpr int kEffectPlaybacks = 3;
constexpr int kEffectVolume = 50;
}  // namespace

std::string EffectLoadMessage(const char* key) {
  return std::string("- error loading sfx(") + key + ")! (" + kEffectRule + ")";
}

bool LoadEffect(SoundEffect* effect, const char* name) {
  if (!effect || !name) return false;
  // Loading into a loaded effect replaces it rather than losing its sample.
  FreeEffect(effect);
  // The old sample is already gone here, so a failed read or decode leaves the effect unloaded,
  // not as it was.
  FileBytes bytes = ReadWholeFile(name);
  if (!bytes.ok()) return false;
  AudioHandle sample = LoadSample(bytes.data(), size_t(bytes.size()), kEffectPlaybacks, kSampleReplaceOldest);
  // No cell is made for a zero handle, so a non-null cell means a loaded sample.
  if (!sample) return false;
  effect->sample = new AudioHandle(sample);
  return true;
}

void ResetSoundEffects() {
  for (const SoundEffectSlot& e : kSoundEffects) FreeEffect(e.effect);
  SoundEffectsOn = true;
}

void FreeEffect(SoundEffect* effect) {
  if (!effect || !effect->sample) return;
  FreeSample(*effect->sample);
  delete effect->sample;
  // Without this a second FreeEffect would free the sample and delete the cell again.
  effect->sample = nullptr;
}

AudioHandle PlayEffect(SoundEffect* effect) {
  if (!effect || !effect->sample) return 0;
  return PlaySample(*effect->sample, kEffectVolume, 0);
}

void PlayUiSound(UiSound sound) {
  if (!SoundEffectsOn || !SoundOn) return;
  SoundEffect* effect = sound == UiSound::Article ? &ArticleSound
                        : sound == UiSound::Back  ? &BackSound
                                                  : &PageSound;
  PlayEffect(effect);
}

void ToggleSoundEffects() { SoundEffectsOn = !SoundEffectsOn; }

}  // namespace kova
