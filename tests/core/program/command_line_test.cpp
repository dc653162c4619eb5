/*
 * Checks parseCommandLine's action, --dir, --setup and pass-through arguments, the words helpText
 * must contain, and the order in which chooseRunDir picks the folder to run in. The helper builds
 * a real argv with a program name in front, so each table lists only the arguments after it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "program/command_line.h"
#include "support/fakes.h"

namespace qlx {
namespace {

using Action = CommandLine::Action;

// kept is static and overwritten on each call, so a result is only good until the next parse()
// call.
CommandLine parse(std::vector<std::string> args) {
  static std::vector<std::string> kept;  // argv must outlive the result
  kept = std::move(args);
  kept.insert(kept.begin(), "qinglanxia");
  std::vector<char*> argv;
  for (auto& a : kept) argv.push_back(a.data());
  return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Skips the first entry of rest, so the tables compare only the arguments that follow it.
std::vector<std::string> restOf(const CommandLine& cl) {
  std::vector<std::string> out;
  for (size_t i = 1; i < cl.rest.size(); ++i) out.emplace_back(cl.rest[i]);
  return out;
}

// The last --dir wins in either form. Single-dash words such as "-platform offscreen" pass through
// to rest. --help decides even with a bad option after it. A missing or empty --dir value, an
// unknown long option or a stray word gives Usage.
TEST(CommandLine, Arguments) {
  const struct {
    std::vector<std::string> args;
    Action action;
    std::string dir;
    std::vector<std::string> rest;
  } cases[] = {
      {{}, Action::Run, "", {}},
      {{"--dir", "/srv/q"}, Action::Run, "/srv/q", {}},
      {{"--dir=/srv/q"}, Action::Run, "/srv/q", {}},
      {{"--dir", "/a", "--dir", "/b"}, Action::Run, "/b", {}},
      {{"-platform", "offscreen", "--dir", "d"}, Action::Run, "d", {"-platform", "offscreen"}},
      {{"--help"}, Action::Help, "", {}},
      {{"-h", "--bogus"}, Action::Help, "", {}},
      {{"--version"}, Action::Version, "", {}},
      {{"--dir"}, Action::Usage, "", {}},
      {{"--dir="}, Action::Usage, "", {}},
      {{"--dir", ""}, Action::Usage, "", {}},
      {{"--bogus"}, Action::Usage, "", {}},
      {{"stray"}, Action::Usage, "", {}},
  };
  for (const auto& c : cases) {
    const std::string shown = ::testing::PrintToString(c.args);
    const CommandLine cl = parse(c.args);
    EXPECT_EQ(cl.action, c.action) << shown;
    // The error text is filled in exactly when the action is Usage.
    EXPECT_EQ(cl.action == Action::Usage, !cl.error.empty()) << shown;
    // dir and rest are only meaningful for Run, so other actions stop here.
    if (c.action != Action::Run) continue;
    EXPECT_EQ(cl.dir, c.dir) << shown;
    EXPECT_EQ(restOf(cl), c.rest) << shown;
  }
}

// --setup combines with --dir in either order; a value attached to it makes the line a usage
// error.
TEST(CommandLine, SetupIsAskedForAlongsideTheOtherOptions) {
  const struct {
    std::vector<std::string> args;
    Action action;
    bool setup;
    std::string dir;
  } cases[] = {
      {{}, Action::Run, false, ""},
      {{"--setup"}, Action::Run, true, ""},
      {{"--setup", "--dir", "/d"}, Action::Run, true, "/d"},
      {{"--dir=/d", "--setup"}, Action::Run, true, "/d"},
      {{"--setup=yes"}, Action::Usage, false, ""},
  };
  for (const auto& c : cases) {
    const CommandLine cl = parse(c.args);
    const std::string shown = ::testing::PrintToString(c.args);
    EXPECT_EQ(cl.action, c.action) << shown;
    if (c.action != Action::Run) continue;
    EXPECT_EQ(cl.setup, c.setup) << shown;
    EXPECT_EQ(cl.dir, c.dir) << shown;
  }
  // --help names both data files, their code pages and the set-up.
  const std::string help = helpText("qinglanxia");
  for (const char* word :
       {"--setup", "DOZevu.edb", "ZEZuroz.txt", "GBK", "UTF-8", "qlx_make_index"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

// Which folder the program looks in, for each way it can be started.
TEST(ChooseRunDir, DirOptionThenOwnFolderThenDataFolder) {
  test::TempDir tmp;
  const std::string withIndex = tmp.file("portable"), without = tmp.file("installed");
  std::filesystem::create_directories(tmp.path() / "portable");
  std::filesystem::create_directories(tmp.path() / "installed");
  tmp.write("portable/DOZevu.edb", "any bytes: only the name counts here");
  tmp.write("installed/ZEZuroz.txt", "a settings file alone does not make the folder");
  const std::string home = "/home/u";
  const struct {
    std::string dir, own, xdg, expected;
  } cases[] = {
      {"/chosen", withIndex, "/xdg", "/chosen"},
      {"/chosen", without, "", "/chosen"},
      {"", withIndex, "/xdg", withIndex},
      {"", without, "/xdg", "/xdg/qinglanxia"},
      {"", without, "/xdg/", "/xdg/qinglanxia"},
      {"", without, "", "/home/u/.local/share/qinglanxia"},
      {"", without, "relative/data", "/home/u/.local/share/qinglanxia"},
      {"", "", "/xdg", "/xdg/qinglanxia"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(chooseRunDir(c.dir, c.own, c.xdg, home), c.expected)
        << "dir=" << c.dir << " own=" << c.own << " xdg=" << c.xdg;
}

}  // namespace
}  // namespace qlx
