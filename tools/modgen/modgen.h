// modgen: composes four-channel ProTracker modules (M.K.) from a text score with
// synthesised instruments, and writes them. Used for test material and demo music.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kova::modgen {

struct Cell {
  int period = 0;      // Amiga period, 0: no note
  int instrument = 0;  // 1..31, 0: none
  int effect = 0;      // 0x0..0xF
  int param = 0;       // 0x00..0xFF
};

struct Pattern {
  Cell cells[64][4];
};

struct Instrument {
  std::string name;
  std::vector<int8_t> data;           // even length, at most 131070 bytes
  int volume = 64;                    // 0..64
  int finetune = 0;                   // -8..7
  int loopStart = 0, loopLength = 0;  // bytes; loopLength 0: no loop
};

struct Song {
  std::string title;
  Instrument instruments[31];
  std::vector<Pattern> patterns;  // at most 100 here (the format allows 64 in old players)
  std::vector<int> order;         // 1..128 pattern numbers
};

// Synthesises an instrument. `wave`: sine, square, triangle, saw, noise (one
// looping cycle of `cycle` bytes for the tonal waves unless `length` is given),
// kick, snare, hat (drums of `length` bytes, decaying). `decay` > 0 makes the
// level fall to 1/e over that many bytes. Fixed seed: the same call gives the same bytes.
bool Synthesise(const std::string& wave, int cycle, int length, double decay, Instrument* out,
                std::string* error);

// Largest score or WAV file modgen reads (an instrument keeps at most 128 KiB of it).
constexpr size_t kMaxInputBytes = 64u << 20;

// Takes a WAV file (8/16-bit PCM, mono or stereo) as a one-shot instrument.
bool LoadWavInstrument(const std::string& path, Instrument* out, std::string* error);

// Parses a score (see score.md beside this file). False with "line N: reason".
bool ParseScore(const std::string& text, Song* song, std::string* error);

// The period of a note name such as "C-2" or "F#3" (octaves 1..3), 0 if invalid.
int NotePeriod(const std::string& name);

// The module file's bytes. False when the song breaks a limit of the format.
bool WriteMod(const Song& song, std::vector<uint8_t>* bytes, std::string* error);

// The test piece: one pattern of 32 rows at speed 3 (1.92 s) holding one
// steady looped tone on channel 1, so that loudness measurements see a flat level.
Song TestSong();

}  // namespace kova::modgen
