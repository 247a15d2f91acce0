// The authors' reference kova-issue(5) names what the code's own tables hold: every setting of
// kova.cfg, the playlist's keys, every AUA tag, the interface pictures with their sizes, the
// fonts and the sound-effect rule. A setting or tag added to the code fails here until the
// page describes it.
#include <gtest/gtest.h>

#include <string>

#include "app/magazine.h"
#include "aua/markup.h"
#include "audio/sound_effects.h"
#include "config/config.h"
#include "picture/picture.h"
#include "platform/platform.h"
#include "ui/interface_pictures.h"

namespace kova {
namespace {

// The page's text with the font changes dropped and roff's escapes for "-" and "\" read.
std::string ReferenceText() {
  std::string s;
  platform::ReadHostFile(KOVA_SOURCE_DIR "/doc/man/kova-issue.5", size_t(1) << 30, &s);
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[i + 1];
      if (c == 'f' && i + 2 < s.size()) {
        i += 2;  // \fB, \fI, \fR, \fP
        continue;
      }
      if (c == '-') {
        out += '-';
        ++i;
        continue;
      }
      if (c == 'e') {
        out += '\\';
        ++i;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

TEST(Reference, NamesEverySettingAndTheirTypes) {
  const std::string text = ReferenceText();
  ASSERT_FALSE(text.empty());
  for (int i = 0; i < kConfigKeyCount; ++i) {
    const std::string name = std::string(kConfigKeys[i].section) + " " + kConfigKeys[i].key;
    EXPECT_NE(text.find(".B \"" + name + "\""), std::string::npos)
        << "kova-issue.5 lacks the setting " << name;
  }
  for (const char* form : kTrackKeyForms) {
    std::string key = form;
    key.replace(key.find("%i"), 2, "n");  // written with an italic n for the track's number
    EXPECT_NE(text.find(key), std::string::npos) << "kova-issue.5 lacks the playlist key " << form;
  }
}

TEST(Reference, NamesEveryTagOfTheParser) {
  const std::string text = ReferenceText();
  for (int i = 0; i < kAuaTagCount; ++i) {
    const std::string open = std::string("<") + kAuaTags[i].name;
    EXPECT_TRUE(text.find(open + ">") != std::string::npos || text.find(open + " ") != std::string::npos)
        << "kova-issue.5 lacks the tag " << open << ">";
  }
}

TEST(Reference, NamesTheFilesAnIssueCarries) {
  const std::string text = ReferenceText();
  for (const InterfacePictureFile& p : kInterfacePictureFiles) {
    const std::string line =
        std::string(p.file) + ", " + std::to_string(p.width) + " x " + std::to_string(p.height);
    EXPECT_NE(text.find(line), std::string::npos) << "kova-issue.5 lacks " << line;
  }
  for (const char* font : kRequiredFonts) EXPECT_NE(text.find(font), std::string::npos) << font;
  for (const char* file : {"_clkfont.bmp", "dos.fnt", "ISO 8859-1", "4000 bytes", "80"})
    EXPECT_NE(text.find(file), std::string::npos) << file;
  // The sound-effect rule in the words of the reader's own message.
  EXPECT_NE(text.find(kEffectRule), std::string::npos) << kEffectRule;
}

// The sound-effect rule is stated once, in the reader's message, and quoted as it stands.
TEST(Reference, TheSoundEffectRuleIsTheSameEverywhere) {
  for (const char* file : {"/README.md", "/doc/man/kovatool.1", "/doc/man/kova-issue.5"}) {
    std::string raw;
    ASSERT_EQ(platform::ReadHostFile(std::string(KOVA_SOURCE_DIR) + file, size_t(1) << 30, &raw),
              platform::HostRead::Ok)
        << file;
    std::string text;
    for (char ch : raw) {
      if (ch == '\n') ch = ' ';
      if (ch != ' ' || text.empty() || text.back() != ' ') text += ch;
    }
    EXPECT_NE(text.find(kEffectRule), std::string::npos) << file << " does not say: " << kEffectRule;
  }
}

}  // namespace
}  // namespace kova
