// kovatool scene run as a program: the demo issue's scene found in its data archive, refused arguments and
// damaged files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "../vfs/temp_folder.h"

namespace kova {
namespace {

using test::ReadText;
using test::TempFolder;

const std::string kTool = KOVA_BINARY_DIR "/tools/kovatool/kovatool";
const std::string kDemo = KOVA_BINARY_DIR "/demo/issue";

struct SceneRun {
  int status;
  std::string out, err;
};

// kovatool scene `args` run in `dir`; the output is caught in the current (temporary) folder.
SceneRun Scene(const std::string& dir, const std::string& args) {
  std::string here = std::filesystem::current_path().string();
  std::string cmd = "cd '" + dir + "' && " + kTool + " scene " + args + " >'" + here + "/scene.out' 2>'" +
                    here + "/scene.err'";
  int raw = std::system(cmd.c_str());
  SceneRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText("scene.out"), ReadText("scene.err")};
  std::remove("scene.out");
  std::remove("scene.err");
  return r;
}

// The demo issue keeps its scene only inside kova.dat: scene finds it there as start-up
// does, and prints what it prints for the same bytes as a loose file.
TEST(KovatoolScene, FindsTheSceneInTheDataArchive) {
  TempFolder tmp;
  SceneRun packed = Scene(kDemo, "outro.3ds --frame 150");
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.out.rfind("material\tdefault\t", 0), 0u) << packed.out.substr(0, 200);
  EXPECT_NE(packed.out.find("\nmesh\t"), std::string::npos);
  EXPECT_NE(packed.out.find("\nframes\t"), std::string::npos);
  ASSERT_EQ(
      std::system(
          ("cd '" + kDemo + "' && " + kTool + " cat outro.3ds >'" + tmp.path() + "/loose.3ds'").c_str()),
      0);
  SceneRun loose = Scene(tmp.path(), "loose.3ds --frame 150");
  ASSERT_EQ(loose.status, 0) << loose.err;
  EXPECT_EQ(loose.out, packed.out);
}

TEST(KovatoolScene, RefusesBadArgumentsAndDamagedFiles) {
  TempFolder tmp;
  ASSERT_EQ(std::system(
                ("cd '" + kDemo + "' && " + kTool + " cat outro.3ds >'" + tmp.path() + "/good.3ds'").c_str()),
            0);
  std::string good = ReadText("good.3ds");
  ASSERT_GT(good.size(), 200u);
  test::WriteText("cut.3ds", good.substr(0, 100));
  test::WriteText("other.3ds", "this is no scene at all, only text");
  test::WriteText("empty.3ds", "");
  struct Case {
    std::string args;
    int status;
    std::string message;  // part of stderr
  } cases[] = {
      {"", 2, "usage"},
      {"good.3ds other.3ds", 2, "usage"},
      {"good.3ds --frame", 2, "--frame needs a number"},
      {"good.3ds --frame ten", 2, "--frame needs a number"},
      {"good.3ds --frame nan", 2, "--frame needs a number"},
      {"good.3ds --frame inf", 2, "--frame needs a number"},
      {"missing.3ds", 1, "missing.3ds: not found"},
      {"cut.3ds", 1, "cut.3ds: error "},
      {"other.3ds", 1, "other.3ds: error "},
      {"empty.3ds", 1, "empty.3ds: error "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    SceneRun r = Scene(tmp.path(), c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "records printed for a scene that did not load";
    if (c.message.find("error ") != std::string::npos) {
      // "error N: meaning": a code and its text.
      size_t at = r.err.find("error ") + 6, colon = r.err.find(": ", at);
      ASSERT_NE(colon, std::string::npos) << r.err;
      EXPECT_GT(std::atoi(r.err.substr(at, colon - at).c_str()), 0) << r.err;
      EXPECT_GT(r.err.size(), colon + 3) << "no meaning after the code: " << r.err;
    }
  }
}

}  // namespace
}  // namespace kova
