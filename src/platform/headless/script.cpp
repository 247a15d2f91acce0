// The KOVA_SCRIPT parser and the key names it accepts.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "platform/headless/headless.h"

namespace kova::platform::detail {
namespace {

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, and a plain char above 127 may be
  // negative, hence the cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A whole decimal number with an optional sign, within [lo, hi].
bool ParseInt(const std::string& s, long lo, long hi, long* out) {
  if (s.empty()) return false;
  // A sign with no digit after it is refused below. Since only digits may follow, strtol can
  // neither skip leading blanks nor stop early at trailing text.
  size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (i == s.size()) return false;
  for (size_t k = i; k < s.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
  // strtol sets errno on overflow but does not clear it on success. The ERANGE test matters for
  // script times: there `hi` is LONG_MAX, the very value an overflowing number yields, so the
  // range test alone would accept it.
  errno = 0;
  long v = std::strtol(s.c_str(), nullptr, 10);
  if (errno == ERANGE || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Taking "\r" as a blank lets scripts with CRLF line ends parse, since getline leaves that
// character on the line.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

}  // namespace

// Looks in the table first, then takes a single letter or digit as its upper-case ASCII code ("a"
// gives 0x41), then tries F1 to F12. The case of the name does not matter.
int KeyCodeOfName(const std::string& name) {
  static const struct {
    const char* name;
    int vk;
  } kNames[] = {
      {"return", 0x0D},    {"enter", 0x0D},    {"escape", 0x1B}, {"space", 0x20}, {"tab", 0x09},
      {"backspace", 0x08}, {"up", 0x26},       {"down", 0x28},   {"left", 0x25},  {"right", 0x27},
      {"pageup", 0x21},    {"pagedown", 0x22}, {"home", 0x24},   {"end", 0x23},   {"insert", 0x2D},
      {"delete", 0x2E},    {";", 0xBA},        {"=", 0xBB},      {",", 0xBC},     {"-", 0xBD},
      {".", 0xBE},         {"/", 0xBF},        {"`", 0xC0},      {"[", 0xDB},     {"\\", 0xDC},
      {"]", 0xDD},         {"'", 0xDE},
  };
  std::string n = Lower(name);
  for (const auto& k : kNames)
    if (n == k.name) return k.vk;
  if (n.size() == 1 && std::isalnum(static_cast<unsigned char>(n[0])))
    return std::toupper(static_cast<unsigned char>(n[0]));
  // A lone "f" was already returned as the letter key, so at least one more character is needed
  // here.
  if (n.size() >= 2 && n.size() <= 3 && n[0] == 'f') {
    long f = 0;
    // ParseInt accepts a sign, so the digit test is what refuses "F+5". For "F12" the result is
    // 0x70 + 12 - 1 = 0x7B.
    if (ParseInt(n.substr(1), 1, 12, &f) && std::isdigit(static_cast<unsigned char>(n[1])))
      return 0x70 + static_cast<int>(f) - 1;
  }
  return 0;
}

bool ParseScript(const std::string& text, const std::string& name, uint64_t base,
                 std::vector<ScriptEvent>* events, std::string* error) {
  // Events gather in a local list and replace `*events` only after the last line has parsed, so a
  // failed script leaves the caller's list as it was.
  std::vector<ScriptEvent> out;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    // Returns false itself so that each error path can be a single `return fail(...)`. It reports
    // the trimmed line.
    auto fail = [&](const std::string& why) {
      *error = name + " line " + std::to_string(lineNo) + ": " + why + ": " + line;
      return false;
    };
    std::istringstream words(line);
    std::string timeWord, command;
    words >> timeWord >> command;
    long t = 0;
    // "-0" would pass the range check, so signs are refused separately. Reading timeWord[0] is
    // valid because ParseInt has already turned down an empty word.
    if (!ParseInt(timeWord, 0, LONG_MAX, &t) || timeWord[0] == '-' || timeWord[0] == '+')
      return fail("expected a time in milliseconds");
    ScriptEvent e;
    // With a base of 2000, a line starting with 500 fires at 2500.
    e.time = base + static_cast<uint64_t>(t);
    e.line = lineNo;
    std::vector<std::string> args;
    std::string w;
    std::string cmd = Lower(command);
    if (cmd == "snap" || cmd == "snapwindow") {
      // The file name is the rest of the line, so it may hold blanks.
      std::string rest;
      // The stream stands right behind the command word, so the rest still begins with the
      // separating blank, which Trim removes.
      std::getline(words, rest);
      e.kind = cmd == "snap" ? ScriptEvent::Snap : ScriptEvent::SnapWindow;
      e.file = Trim(rest);
      if (e.file.empty()) return fail(cmd + " needs a file name");
      out.push_back(e);
      continue;
    }
    while (words >> w) args.push_back(w);
    // The count must match exactly, so a "#" remark behind a command counts as extra arguments and
    // fails the line.
    auto want = [&](size_t n) { return args.size() == n; };
    long x = 0, y = 0;
    if (cmd == "key") {
      if (!want(1)) return fail("key needs one key name");
      e.kind = ScriptEvent::Key;
      // This local hides the script's `name`, but `fail` captured the outer one, so errors still
      // name the script.
      std::string name = args[0];
      // Strips modifiers in either order: "Alt+Shift+F5" sets alt, then shift, and leaves "F5".
      // The prefixes are case-sensitive, unlike the key name, and a bare "Shift+" is kept whole
      // and ends as an unknown key.
      for (bool more = true; more;) {
        more = false;
        if (name.rfind("Shift+", 0) == 0 && name.size() > 6) {
          e.shift = more = true;
          name = name.substr(6);
        } else if (name.rfind("Alt+", 0) == 0 && name.size() > 4) {
          e.alt = more = true;
          name = name.substr(4);
        }
      }
      e.vk = KeyCodeOfName(name);
      if (e.vk == 0) return fail("unknown key name '" + args[0] + "'");
    } else if (cmd == "click" || cmd == "rclick" || cmd == "move") {
      // Positions are limited to the signed 16-bit range, so the casts to int below lose nothing.
      // Negative positions are accepted.
      if (!want(2) || !ParseInt(args[0], -32768, 32767, &x) || !ParseInt(args[1], -32768, 32767, &y))
        return fail(cmd + " needs two whole numbers X Y");
      e.kind = cmd == "click"    ? ScriptEvent::Click
               : cmd == "rclick" ? ScriptEvent::RightClick
                                 : ScriptEvent::Move;
      e.x = static_cast<int>(x);
      e.y = static_cast<int>(y);
    } else if (cmd == "wheel") {
      long v = 0;
      // Zero lies inside the range given to ParseInt and has to be refused by itself. A plain "1"
      // counts as +1.
      if (!want(1) || !ParseInt(args[0], -1, 1, &v) || v == 0) return fail("wheel needs +1 or -1");
      e.kind = ScriptEvent::Wheel;
      e.wheel = static_cast<int>(v);
    } else if (cmd == "close") {
      if (!want(0)) return fail("close takes no arguments");
      e.kind = ScriptEvent::Close;
    } else if (command.empty()) {
      return fail("missing command after the time");
    } else {
      return fail("unknown command '" + command + "'");
    }
    out.push_back(e);
  }
  // Events fire in time order; lines with the same time keep their order.
  std::stable_sort(out.begin(), out.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.time < b.time; });
  *events = std::move(out);
  return true;
}

}  // namespace kova::platform::detail
