// Drive mapping, the current directory and DOS path parsing.

#include "UnixScratch.h"

#include "platform/HostDrives.h"
#include "platform/unix/DosPath.h"

#include <gtest/gtest.h>
#include <map>
#include <ostream>

namespace dizivav {
namespace {

using support::CwdAndVariableGuard;
using support::ScratchDir;

struct CwdCase {
  DriveMap drives;
  std::string hostCwd;
  std::string dos;     // expected DOS form, empty when refused
  std::string problem; // a part of the refusal line
};
void PrintTo(const CwdCase &c, std::ostream *os) { *os << c.hostCwd; }

class CurrentDirectory : public ::testing::TestWithParam<CwdCase> {};

TEST_P(CurrentDirectory, IsTheDosFormUnderTheDeepestDrive) {
  const CwdCase &c = GetParam();
  auto result = resolveCurrentDirectory(c.hostCwd, c.drives);
  if (c.dos.empty()) {
    EXPECT_FALSE(result.value);
    EXPECT_NE(result.problem.find(c.problem), std::string::npos)
        << result.problem;
    EXPECT_EQ(result.problem.find('\n'), std::string::npos);
  } else {
    ASSERT_TRUE(result.value) << result.problem;
    EXPECT_EQ(result.value->dosPath(), c.dos);
    EXPECT_EQ(result.value->hostPath, c.hostCwd);
  }
}

const DriveMap ROOT_C{{'C', "/"}};
const DriveMap SRV{{'C', "/srv"}, {'D', "/srv/data"}};

INSTANTIATE_TEST_SUITE_P(
    Table, CurrentDirectory,
    ::testing::Values(
        CwdCase{ROOT_C, "/vrq/gen", "C:\\VRQ\\GEN", ""},
        CwdCase{ROOT_C, "/", "C:\\", ""}, CwdCase{SRV, "/srv", "C:\\", ""},
        CwdCase{SRV, "/srv/Vrq/Gen", "C:\\VRQ\\GEN", ""},
        CwdCase{SRV, "/srv/data/x.y", "D:\\X.Y", ""},
        CwdCase{SRV, "/srv/data", "D:\\", ""},
        CwdCase{SRV, "/srvx/data", "",
                "the current directory /srvx/data lies under no DOS drive; "
                "set DIZIVAV_DRIVE_C to a directory that holds it"},
        CwdCase{SRV, "/srv/Long Name/x", "",
                "component \"Long Name\" with no DOS 8.3 name"},
        CwdCase{SRV, "/srv/data/toolongname", "", "DIZIVAV_DRIVE_D"},
        // Host names show to DOS in code page 437, as the emulators show
        // them: É is 0x90, é 0x82 (DOS upper-cases a to z only), and eight
        // characters fit whatever their UTF-8 length.
        CwdCase{SRV, "/srv/CAFÉ/café", "C:\\CAF\x90\\CAF\x82", ""},
        CwdCase{SRV, "/srv/ÉÉÉÉÉÉÉÉ.ÉÉÉ",
                "C:\\\x90\x90\x90\x90\x90\x90\x90\x90.\x90\x90\x90", ""},
        CwdCase{SRV, "/srv/日本", "",
                "component \"日本\" with no DOS 8.3 name"},
        CwdCase{SRV, "/srv/\xc9t\xc9", "", "with no DOS 8.3 name"},
        CwdCase{ROOT_C,
                "/aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/"
                "gggggggg/hh",
                "", "more than DOS's 67"}));

TEST(DriveMap, CIsTheRootUnlessItsVariableIsSet) {
  auto drives = readDriveMap([](const char *) { return nullptr; });
  ASSERT_TRUE(drives.value);
  ASSERT_EQ(drives.value->size(), 1u);
  EXPECT_EQ((*drives.value)[0].letter, 'C');
  EXPECT_EQ((*drives.value)[0].root, "/");
}

TEST(DriveMap, ResolvesSymlinksAndRefusesAMissingDirectory) {
  ScratchDir scratch;
  scratch.makeDir("real");
  ::symlink(scratch.path("real").c_str(), scratch.path("link").c_str());
  std::map<std::string, std::string> env{
      {"DIZIVAV_DRIVE_C", scratch.path("link")},
      {"DIZIVAV_DRIVE_E", scratch.path("real") + "/"}};
  auto lookup = [&](const char *name) -> const char * {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  auto drives = readDriveMap(lookup);
  ASSERT_TRUE(drives.value) << drives.problem;
  ASSERT_EQ(drives.value->size(), 2u);
  EXPECT_EQ((*drives.value)[0].root, scratch.path("real"));
  EXPECT_EQ((*drives.value)[1].letter, 'E');
  EXPECT_EQ((*drives.value)[1].root, scratch.path("real"));

  env["DIZIVAV_DRIVE_D"] = scratch.path("missing");
  auto refused = readDriveMap(lookup);
  EXPECT_FALSE(refused.value);
  EXPECT_NE(
      refused.problem.find("DIZIVAV_DRIVE_D names " + scratch.path("missing")),
      std::string::npos)
      << refused.problem;
}

TEST(DriveMap, StartupReadsTheEnvironmentAndTheWorkingDirectory) {
  ScratchDir scratch;
  CwdAndVariableGuard guard("DIZIVAV_DRIVE_C");
  scratch.makeDir("drive/vrq/gen");
  ::symlink(scratch.path("drive").c_str(), scratch.path("c").c_str());
  ::setenv("DIZIVAV_DRIVE_C", scratch.path("c").c_str(), 1);
  auto getenv = [](const char *name) { return std::getenv(name); };

  ASSERT_EQ(::chdir(scratch.path("c/vrq/gen").c_str()), 0);
  auto startup = resolveStartup(getenv);
  ASSERT_TRUE(startup.value) << startup.problem;
  EXPECT_EQ(startup.value->current.dosPath(), "C:\\VRQ\\GEN");
  EXPECT_EQ(startup.value->current.hostPath, scratch.path("drive/vrq/gen"));

  ASSERT_EQ(::chdir(scratch.root().c_str()), 0);
  auto outside = resolveStartup(getenv);
  EXPECT_FALSE(outside.value);
  EXPECT_NE(outside.problem.find("lies under no DOS drive; set "
                                 "DIZIVAV_DRIVE_C"),
            std::string::npos);
}

struct ParseCase {
  std::string path;
  bool ok;
  char letter = 0;
  bool absolute = false;
  std::vector<std::string> components = {};
  void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.path; }
};

class ParseDosPath : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseDosPath, SplitsDriveAndComponents) {
  const ParseCase &c = GetParam();
  auto parsed = parseDosPath(c.path);
  ASSERT_EQ(parsed.has_value(), c.ok);
  if (!c.ok)
    return;
  EXPECT_EQ(parsed->letter, c.letter);
  EXPECT_EQ(parsed->absolute, c.absolute);
  EXPECT_EQ(parsed->components, c.components);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseDosPath,
    ::testing::Values(
        ParseCase{"vrqtext.fre", true, 0, false, {"VRQTEXT.FRE"}},
        ParseCase{"VRQTEXT.", true, 0, false, {"VRQTEXT"}},
        ParseCase{
            "c:\\\\FRE\\secvio.12", true, 'C', true, {"FRE", "SECVIO.12"}},
        ParseCase{"D:", true, 'D', false, {}},
        ParseCase{".\\A", true, 0, false, {"A"}},
        ParseCase{"..\\GEN\\VRQTEXT", false},
        ParseCase{"C:\\VRQ\\..\\X", false}, ParseCase{"LONGFILENAME", false},
        ParseCase{"A/B", false}, ParseCase{"1:\\X", false}));

struct PatternCase {
  std::string name, pattern;
  bool matches;
};
void PrintTo(const PatternCase &c, std::ostream *os) {
  *os << c.name << " " << c.pattern;
}

class DosPattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(DosPattern, MatchesAsDosDoes) {
  EXPECT_EQ(matchesDosPattern(GetParam().name, GetParam().pattern),
            GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DosPattern,
    ::testing::Values(PatternCase{"SECVIO.12", "*.*", true},
                      PatternCase{"VRQTEXT", "*.*", true},
                      PatternCase{"VRQTEXT", "*", true},
                      PatternCase{"A.B", "*", false},
                      PatternCase{"SECVIO.12", "SEC*.1?", true},
                      PatternCase{"SECVIO.123", "SEC*.1?", false},
                      PatternCase{"secvio.12", "SECVIO.12", true}));

} // namespace
} // namespace dizivav
