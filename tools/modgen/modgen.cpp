// modgen: instrument synthesis, the score parser and the ProTracker module writer.
#include "modgen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "audio/wav.h"
#include "platform/platform.h"

namespace kova::modgen {
namespace {

// ProTracker's periods for C-1 .. B-3 at finetune 0.
constexpr int kPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                              428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                              214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
constexpr double kPi = 3.14159265358979323846;

// Maps -1..1 to a signed byte: 0.8 becomes 101.6 and rounds to 102. The clamp matters for input
// beyond that range, which would otherwise wrap round to the opposite sign.
int8_t Clip(double v) {
  long x = std::lround(v * 127.0);
  return int8_t(x > 127 ? 127 : x < -128 ? -128 : x);
}

// Lets a caller record the reason and leave in one statement. A null error is allowed, which
// TestSong relies on.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// ok is true only when the whole text was consumed, so "1G" fails although strtol reads the 1.
// Range checks are left to the caller.
int Hex(const std::string& s, bool* ok) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 16);
  *ok = !s.empty() && end && *end == 0;
  return int(v);
}

// Dropping "\r" lets scores with CRLF line ends parse. An all-blank line finds no first character
// and gives an empty string.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Reads note, instrument and effect by position. A placeholder or a missing field leaves that
// member of the cell alone, so a row laid over a copied pattern changes just the fields it spells
// out.
bool ParseCell(const std::string& text, Cell* cell, std::string* why) {
  std::istringstream in(text);
  std::string note, instrument, effect;
  in >> note >> instrument >> effect;
  if (note.empty()) return true;
  if (note != "---") {
    cell->period = NotePeriod(note);
    if (!cell->period) return Fail(why, "bad note '" + note + "'");
  }
  bool ok = true;
  if (!instrument.empty() && instrument != "..") {
    // Cells number instruments in hex, while the instrument statement reads decimal: instrument 16
    // is written 10 here, and 1F is the last one, 31.
    cell->instrument = Hex(instrument, &ok);
    if (!ok || cell->instrument < 1 || cell->instrument > 31)
      return Fail(why, "bad instrument '" + instrument + "'");
  }
  if (!effect.empty() && effect != "...") {
    int v = Hex(effect, &ok);
    if (!ok || effect.size() != 3) return Fail(why, "bad effect '" + effect + "'");
    // The first digit is the command and the other two its parameter: F03 gives effect 15 and
    // param 3.
    cell->effect = v >> 8;
    cell->param = v & 0xFF;
  }
  return true;
}

// Stores the high byte first, as the module format wants: 2000 (0x07D0) becomes 07 D0. Only the
// low 16 bits are kept.
void Put16(std::vector<uint8_t>* b, int v) {
  b->push_back(uint8_t(v >> 8));
  b->push_back(uint8_t(v));
}

}  // namespace

// The first two characters pick the semitone and the third the octave: "F#3" is index 2 * 12 + 6 =
// 30, period 151. Natural notes need their dash, so "C2" is rejected by the length test, which
// also makes name[2] readable.
int NotePeriod(const std::string& name) {
  static const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  if (name.size() != 3 || name[2] < '1' || name[2] > '3') return 0;
  for (int i = 0; i < 12; ++i)
    if (name.compare(0, 2, kNames[i]) == 0) return kPeriods[(name[2] - '1') * 12 + i];
  return 0;
}

// Fills the data and, for some waves, the loop; name, volume and finetune stay the caller's. An
// unknown wave is noticed only inside the sample loop, when data has already been replaced by
// zeros, so don't use the instrument after a false return.
bool Synthesise(const std::string& wave, int cycle, int length, double decay, Instrument* out,
                std::string* error) {
  // Checked even for drums, which ignore the cycle, because the phase below is computed for every
  // wave and a zero would divide by zero.
  if (cycle < 2 || cycle > 4096) return Fail(error, "cycle must be 2..4096");
  if (length < 0 || length > 131070) return Fail(error, "length must be 0..131070");
  bool drum = wave == "kick" || wave == "snare" || wave == "hat";
  int n = length ? length : drum ? 4000 : cycle;
  // Rounds up to even because the module counts samples in 16-bit words. A cycle of 33 gives 34
  // bytes, the last one repeating the first. The upper limit is even, so rounding cannot pass it.
  n += n & 1;
  out->data.assign(size_t(n), 0);
  uint32_t seed = 0x1234567u;
  // A linear congruential generator that relies on unsigned wraparound. The shift drops the low 8
  // bits and leaves a 24-bit signed value, which the division brings to -1 up to just under 1.
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return double(int32_t(seed) >> 8) / double(1 << 23);
  };
  for (int i = 0; i < n; ++i) {
    // Phase runs from 0 to just under 1 in each cycle. With cycle 64, sample 16 has phase 0.25,
    // where the sine peaks at 1 and the triangle crosses 0.
    double phase = double(i % cycle) / cycle, v;
    if (wave == "sine")
      v = std::sin(2 * kPi * phase);
    else if (wave == "square")
      v = phase < 0.5 ? 0.8 : -0.8;
    else if (wave == "triangle")
      v = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
    else if (wave == "saw")
      v = 2 * phase - 1;
    else if (wave == "noise")
      v = noise();
    else if (wave == "kick") {
      // A sine falling from about 180 Hz to 50 Hz at 16.6 kHz playback.
      double t = double(i) / n;
      v = std::sin(2 * kPi * i * (0.011 - 0.008 * t)) * std::exp(-4.0 * t);
    } else if (wave == "snare") {
      double t = double(i) / n;
      // The weights add up to 1, so the mix cannot clip. The envelope runs on i / n and therefore
      // stretches with the length, ending near exp(-5), under 1 percent.
      v = (0.7 * noise() + 0.3 * std::sin(2 * kPi * i / 90.0)) * std::exp(-5.0 * t);
    } else if (wave == "hat") {
      v = noise() * std::exp(-10.0 * double(i) / n);
    } else {
      return Fail(error, "unknown wave '" + wave + "'");
    }
    // Comes on top of a drum's own envelope. The test also keeps a decay of 0 from dividing.
    if (decay > 0) v *= std::exp(-double(i) / decay);
    out->data[size_t(i)] = Clip(v);
  }
  // A wave of default length is one short cycle, so looping all of it is what sustains the note.
  if (!length && !drum) {
    out->loopStart = 0;
    out->loopLength = n;
  }
  return true;
}

// Every failure returns before the instrument is touched, so its old contents survive a bad file.
bool LoadWavInstrument(const std::string& path, Instrument* out, std::string* error) {
  std::vector<uint8_t> bytes;
  if (platform::ReadHostFile(path, kMaxInputBytes, &bytes) != platform::HostRead::Ok)
    return Fail(error, "cannot read '" + path + "'");
  WavSound sound;
  std::string why;
  if (!ParseWav(bytes.data(), bytes.size(), &sound, &why)) return Fail(error, path + ": " + why);
  // Mono 8-bit at the file's own rate (a note's period sets the pitch): channels are averaged.
  size_t frames = std::min<size_t>(sound.Frames(), 131070);
  // An odd frame count takes one extra byte to fill the last 16-bit word: 1001 frames make 1002
  // bytes. The cap above is even, so this byte cannot exceed it.
  out->data.resize(frames + (frames & 1), 0);
  for (size_t f = 0; f < frames; ++f) {
    int sum = 0;
    for (int c = 0; c < sound.channels; ++c) sum += sound.samples[f * size_t(sound.channels) + size_t(c)];
    // Averages first, then scales down to 8 bits, both truncating toward zero: stereo samples 3000
    // and 1000 average 2000 and become 7.
    out->data[f] = int8_t(sum / sound.channels / 256);
  }
  // Makes the sound one-shot even if the slot had a loop before; ParseScore applies its loop key
  // afterwards.
  out->loopStart = out->loopLength = 0;
  return true;
}

// Works line by line, with current carrying the open pattern from its pattern line to the rows
// below. Other statements don't close it, so rows may continue after an order line. The song is
// reset first and filled as lines are read, so after a failure it holds the part parsed so far.
bool ParseScore(const std::string& text, Song* song, std::string* error) {
  *song = Song{};
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  Pattern* current = nullptr;
  auto fail = [&](const std::string& why) {
    return Fail(error, "line " + std::to_string(number) + ": " + why);
  };
  while (std::getline(lines, line)) {
    ++number;
    line = Trim(line);
    // Comments are whole lines: "#" also spells sharp notes.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "title") {
      std::getline(words, song->title);
      song->title = Trim(song->title);
    } else if (word == "instrument") {
      int index = 0;
      std::string name;
      words >> index >> name;
      // A missing or unreadable number leaves index at 0, which this range check catches. The name
      // is one word; a second word would be taken for a key.
      if (index < 1 || index > 31 || name.empty()) return fail("instrument needs a number 1..31 and a name");
      std::string wave = "square", key, file;
      int cycle = 32, length = 0, volume = 64, finetune = 0;
      double decay = 0;
      bool loop = false;
      while (words >> key) {
        size_t eq = key.find('=');
        // A word without "=" becomes a key with an empty value, which is how a bare "loop" is
        // recognised.
        std::string k = key.substr(0, eq), v = eq == std::string::npos ? "" : key.substr(eq + 1);
        if (k == "wave")
          wave = v;
        else if (k == "cycle")
          cycle = std::atoi(v.c_str());
        else if (k == "length")
          length = std::atoi(v.c_str());
        else if (k == "decay")
          decay = std::atof(v.c_str());
        else if (k == "volume")
          volume = std::atoi(v.c_str());
        else if (k == "finetune")
          finetune = std::atoi(v.c_str());
        else if (k == "loop")
          loop = true;
        else if (k == "file")
          file = v;
        else
          return fail("unknown instrument key '" + k + "'");
      }
      if (volume < 0 || volume > 64) return fail("volume must be 0..64");
      if (finetune < -8 || finetune > 7) return fail("finetune must be -8..7");
      Instrument& ins = song->instruments[index - 1];
      std::string why;
      // A file wins over the synthesis keys: wave, cycle, length and decay are then ignored.
      if (!file.empty() ? !LoadWavInstrument(file, &ins, &why)
                        : !Synthesise(wave, cycle, length, decay, &ins, &why))
        return fail(why);
      ins.name = name;
      ins.volume = volume;
      ins.finetune = finetune;
      // Must follow the sample's creation: it needs the final size, and loading a WAV clears the
      // loop.
      if (loop) {
        ins.loopStart = 0;
        ins.loopLength = int(ins.data.size());
      }
    } else if (word == "pattern") {
      int index = -1;
      words >> index;
      if (index < 0 || index > 99) return fail("pattern number must be 0..99");
      // Growing the vector can move every pattern, so current is taken again right after it.
      // Skipped numbers become empty patterns: a first "pattern 3" creates 0 to 3. Reopening a
      // number keeps its cells.
      if (int(song->patterns.size()) <= index) song->patterns.resize(size_t(index) + 1);
      current = &song->patterns[size_t(index)];
      std::string copy;
      int from = -1;
      if (words >> copy) {
        // M is read inside the condition, before its range tests. The copy replaces the whole
        // pattern, and rows that follow edit it.
        if (copy != "copy" || !(words >> from) || from < 0 || from >= int(song->patterns.size()) ||
            from == index)
          return fail("expected 'pattern N' or 'pattern N copy M' with M an earlier pattern");
        *current = song->patterns[size_t(from)];
      }
    } else if (word == "order") {
      int p;
      // Entries are appended, so a long order can be spread over several lines.
      while (words >> p) {
        if (p < 0 || p > 99) return fail("order entry must be 0..99");
        song->order.push_back(p);
      }
    } else {
      bool ok = false;
      // Any other first word must be a hex row number, 1F being row 31. Misspelt keywords end up
      // here too, hence the wording of the error.
      int row = Hex(word, &ok);
      if (!ok || row < 0 || row > 63) return fail("unknown statement '" + word + "'");
      if (!current) return fail("row outside a pattern");
      std::string rest;
      std::getline(words, rest);
      std::istringstream cells(rest);
      std::string cellText;
      // "00 C-2 01 F03 | | E-2 02" sets channels 0 and 2 and leaves 1 and 3 alone. Text after the
      // fourth cell is ignored.
      for (int channel = 0; channel < 4 && std::getline(cells, cellText, '|'); ++channel) {
        std::string why;
        if (!ParseCell(cellText, &current->cells[row][channel], &why)) return fail(why);
      }
    }
  }
  // Checked after the last line so that an order may come before the patterns it names.
  for (int p : song->order)
    if (p >= int(song->patterns.size()))
      return Fail(error, "order names pattern " + std::to_string(p) + " which is not defined");
  return true;
}

// Emits title, 31 instrument headers, order table and tag (1084 bytes together), then 1024 bytes
// per pattern, then the samples. The format has no offsets, so this sequence must not change. A
// bad instrument is found midway, so bytes is only usable after true.
bool WriteMod(const Song& song, std::vector<uint8_t>* bytes, std::string* error) {
  if (song.order.empty() || song.order.size() > 128) return Fail(error, "the order needs 1..128 entries");
  if (song.patterns.empty() || song.patterns.size() > 100) return Fail(error, "1..100 patterns");
  // ParseScore checks this as well, but a Song can be built directly; the pattern loop below
  // indexes by these numbers.
  for (int p : song.order)
    if (p < 0 || p >= int(song.patterns.size())) return Fail(error, "order entry out of range");
  std::vector<uint8_t>& b = *bytes;
  b.clear();
  char title[20] = {};
  // strncpy pads a short title with zeros and leaves a 20-character one unterminated, which is
  // fine because the field is copied by size.
  std::strncpy(title, song.title.c_str(), sizeof title);
  b.insert(b.end(), title, title + 20);
  for (const Instrument& ins : song.instruments) {
    if (ins.data.size() > 131070 || ins.data.size() % 2)
      return Fail(error, "instrument '" + ins.name + "' has a bad length");
    char name[22] = {};
    std::strncpy(name, ins.name.c_str(), sizeof name);
    b.insert(b.end(), name, name + 22);
    // Lengths are in words: 4000 bytes are stored as 2000, and the limit of 131070 gives 65535,
    // the most the field holds.
    Put16(&b, int(ins.data.size() / 2));
    // Finetune is a signed nibble: -3 is stored as 0x0D.
    b.push_back(uint8_t(ins.finetune & 0x0F));
    b.push_back(uint8_t(ins.volume));
    // Loop points are in words as well. The format marks an unlooped sample by a loop length of
    // one word, not zero.
    if (ins.loopLength >= 2) {
      Put16(&b, ins.loopStart / 2);
      Put16(&b, ins.loopLength / 2);
    } else {
      Put16(&b, 0);
      Put16(&b, 1);
    }
  }
  b.push_back(uint8_t(song.order.size()));
  b.push_back(127);
  for (int i = 0; i < 128; ++i) b.push_back(uint8_t(i < int(song.order.size()) ? song.order[size_t(i)] : 0));
  b.insert(b.end(), {'M', '.', 'K', '.'});
  // Every pattern up to the highest one in the order is stored.
  int highest = 0;
  // Players derive the pattern count from the highest order entry and expect the samples right
  // behind. An order of 0 and 2 must therefore store pattern 1 too, or the samples would be read
  // from the wrong place.
  for (int p : song.order) highest = p > highest ? p : highest;
  for (int p = 0; p <= highest; ++p)
    for (const auto& row : song.patterns[size_t(p)].cells)
      for (const Cell& c : row) {
        // The instrument number is split over two bytes around the period. Period 428 (0x1AC),
        // instrument 18 (0x12) and effect F03 become 11 AC 2F 03.
        b.push_back(uint8_t((c.instrument & 0xF0) | ((c.period >> 8) & 0x0F)));
        b.push_back(uint8_t(c.period));
        b.push_back(uint8_t(((c.instrument & 0x0F) << 4) | (c.effect & 0x0F)));
        b.push_back(uint8_t(c.param));
      }
  // Samples have no separators and are located by the header lengths, so they must follow the
  // header order.
  for (const Instrument& ins : song.instruments)
    for (int8_t v : ins.data) b.push_back(uint8_t(v));
  return true;
}

Song TestSong() {
  Song song;
  song.title = "kova test tone";
  // Gives 64 looping bytes. The arguments are fixed and within the limits, so the result is not
  // checked.
  Synthesise("sine", 64, 0, 0, &song.instruments[0], nullptr);
  song.instruments[0].name = "tone";
  song.patterns.resize(1);
  Pattern& p = song.patterns[0];
  p.cells[0][0] = Cell{NotePeriod("C-2"), 1, 0xF, 3};  // speed 3: 60 ms a row
  p.cells[31][0] = Cell{0, 0, 0xD, 0};                 // break after 32 rows
  song.order = {0};
  return song;
}

}  // namespace kova::modgen
