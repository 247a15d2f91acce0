// Sound effects: WAV samples played fire-and-forget over the music.
#pragma once

#include <string>

#include "audio/audio_library.h"

namespace kova {

// An effect: a heap cell with the sample's handle; null while not loaded.
struct SoundEffect {
  AudioHandle* sample = nullptr;
};

// The sound-effects flag (F4 toggles it); effects play only with it and sound on.
extern bool SoundEffectsOn;
// The three viewer effects, loaded by start-up from "!sound" "article", "page", "back".
extern SoundEffect ArticleSound, PageSound, BackSound;

struct ConfigValues;
// One of the three: its "!sound" key (the KEY of its message), the effect it loads into and
// the kova.cfg setting that names its file.
struct SoundEffectSlot {
  const char* key;
  SoundEffect* effect;
  char (ConfigValues::*file)[64];
};
extern const SoundEffectSlot kSoundEffects[3];  // in start-up's order of loading

// What LoadEffect takes, in the words of every message about a sound effect.
constexpr const char* kEffectRule = "samples have to be PCM wav, 8 or 16 bit, mono or stereo";
// Start-up's message for an effect that does not load: "- error loading sfx(KEY)! (RULE)".
std::string EffectLoadMessage(const char* key);

// Loads a WAV file through the file layer as a sample of at most 3 playbacks
// (a fourth restarts the one that has played longest). true on success, false on failure.
bool LoadEffect(SoundEffect* effect, const char* name);
// Frees the sample and its cell; null or unloaded effects are allowed.
void FreeEffect(SoundEffect* effect);
// The three effects freed and the effects flag on again (tests).
void ResetSoundEffects();
// Plays the effect from its start at volume 50, centre pan; its channel, or 0
// when the effect is not loaded.
AudioHandle PlayEffect(SoundEffect* effect);
// The viewer's three sounds: a page turned, an article changed, back to the menu.
enum class UiSound { Page = 1, Article = 2, Back = 3 };
// Plays the sound's effect (any other value: the page's); only with effects and sound on.
void PlayUiSound(UiSound sound);
// F4.
void ToggleSoundEffects();

}  // namespace kova
