#include "door/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

door::ParsedCommandLine Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "sleuther");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return door::ParseCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(CommandLine, OptionsBeforeOrAfterTheDropFile) {
  for (auto args : std::vector<std::vector<std::string>>{
           {"--line", "/dev/ttyS0", "--console=/dev/tty2", "--telnet", "/bbs/door.sys"},
           {"/bbs/door.sys", "--telnet", "--line=/dev/ttyS0", "--console", "/dev/tty2"},
       }) {
    door::ParsedCommandLine p = Parse(args);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.dropFile, "/bbs/door.sys");
    EXPECT_EQ(p.options.line, "/dev/ttyS0");
    EXPECT_EQ(p.options.console, "/dev/tty2");
    EXPECT_TRUE(p.options.telnet);
    EXPECT_FALSE(p.options.check);
  }
}

TEST(CommandLine, CheckBulletinsHelpVersion) {
  door::ParsedCommandLine p = Parse({"--check", "--bulletins", "/srv/bbs/text", "DOOR32.SYS"});
  EXPECT_TRUE(p.options.check);
  EXPECT_EQ(p.options.bulletinsDir, "/srv/bbs/text");
  EXPECT_EQ(p.options.dropFile, "DOOR32.SYS");
  EXPECT_TRUE(Parse({"--help"}).help);
  EXPECT_TRUE(Parse({"-h"}).help);
  EXPECT_TRUE(Parse({"--version"}).version);
  door::ParsedCommandLine local = Parse({});
  EXPECT_EQ(local.options.dropFile, "");
  EXPECT_EQ(local.error, "");
  EXPECT_EQ(Parse({"--", "--odd-name.sys"}).options.dropFile, "--odd-name.sys");
}

TEST(CommandLine, Mistakes) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--line"}, "--line needs a value"},
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"a.sys", "b.sys"}, "more than one drop file given (a.sys, b.sys)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.args).error, c.error);
}

}  // namespace
