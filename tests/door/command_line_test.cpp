/*
 * Checks how the door's arguments become options, and how the options and the drop file together
 * decide where the caller is. Parse builds an argument vector as main would receive it and returns
 * the parsed result, whose error text is empty when all went well. The last test skips parsing: it
 * fills in the structures by hand and passes them to CallerLineName.
 */
#include "door/command_line.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

door::ParsedCommandLine Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "sleuther");
  std::vector<char*> argv;
  // The pointers refer to the strings in args, so the program name has to be inserted before this
  // loop; a later change to the vector could leave them dangling. They end with this function, so
  // the result must not point into them.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The count leaves out the closing null pointer, as it does for main.
  return door::ParseCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(CommandLine, OptionsBeforeOrAfterTheDropFile) {
  // Both lists ask for the same settings, with values given as a separate argument and after an
  // equals sign, so one set of checks serves both.
  for (auto args : std::vector<std::vector<std::string>>{
           {"--line", "/dev/ttyS0", "--console=/dev/tty2", "--telnet", "--utf8", "/bbs/door.sys"},
           {"/bbs/door.sys", "--telnet", "--line=/dev/ttyS0", "--utf8", "--console", "/dev/tty2"},
       }) {
    door::ParsedCommandLine p = Parse(args);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.dropFile, "/bbs/door.sys");
    EXPECT_EQ(p.options.line, "/dev/ttyS0");
    EXPECT_EQ(p.options.console, "/dev/tty2");
    EXPECT_TRUE(p.options.telnet);
    EXPECT_TRUE(p.options.utf8);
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
  // No arguments at all is a valid command line: the drop file stays empty and there is no error.
  door::ParsedCommandLine local = Parse({});
  EXPECT_EQ(local.options.dropFile, "");
  EXPECT_EQ(local.error, "");
  EXPECT_FALSE(local.options.utf8);
  EXPECT_FALSE(local.options.telnet);
  // After a bare "--" an argument is no longer read as an option, so a file name may begin with
  // dashes.
  EXPECT_EQ(Parse({"--", "--odd-name.sys"}).options.dropFile, "--odd-name.sys");
}

TEST(CommandLine, LogAndHoldLock) {
  door::ParsedCommandLine p = Parse({"--log", "/var/log/sleuther.log", "door.sys"});
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.options.sysopLog, "/var/log/sleuther.log");
  EXPECT_EQ(Parse({"door.sys", "--log=node 1.log"}).options.sysopLog, "node 1.log");
  p = Parse({"--hold-lock", "60", "--check"});
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.options.holdLockSeconds, 60);
  // 86400 is the highest value accepted, and 0 in the next line means that the option was not
  // given.
  EXPECT_EQ(Parse({"--check", "--hold-lock=86400"}).options.holdLockSeconds, 86400);
  EXPECT_EQ(Parse({"--check"}).options.holdLockSeconds, 0);
}

TEST(CommandLine, Mistakes) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--line"}, "--line needs a value"},
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"a.sys", "b.sys"}, "more than one drop file given (a.sys, b.sys)"},
      {{"--log"}, "--log needs a value"},
      {{"--log=", "door.sys"}, "--log needs a file"},
      {{"--hold-lock", "30"}, "--hold-lock goes with --check"},
      {{"--check", "--hold-lock", "-5"}, "--hold-lock needs a whole number of seconds from 1 to 86400"},
      {{"--check", "--hold-lock", "thirty"}, "--hold-lock needs a whole number of seconds from 1 to 86400"},
      {{"--check", "--hold-lock", "999999"}, "--hold-lock needs a whole number of seconds from 1 to 86400"},
      {{"--rlogin", "door.sys"}, "--rlogin takes no drop file: the handshake says who the caller is"},
      {{"--rlogin", "--directory="}, "--directory needs a directory"},
      {{"--rlogin", "--telnet"}, "--rlogin and --telnet are two protocols; a line carries one"},
  };
  // The messages are compared whole, so a change of wording has to be made here too.
  for (const Case& c : cases) EXPECT_EQ(Parse(c.args).error, c.error);
}

TEST(CommandLine, WhereTheCallerIs) {
  int sv[2];
  // A real socket pair supplies a descriptor that is open, since a handle from the drop file is
  // used only if it is.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  auto door32 = [](int commType, long handle) {
    door::DropFile f;
    f.type = door::DropFileType::Door32;
    f.commType = commType;
    f.commHandle = handle;
    return f;
  };
  door::CommandLine local, withDropFile, withLine;
  withDropFile.dropFile = "door32.sys";
  withLine.dropFile = "door32.sys";
  withLine.line = "/dev/ttyS1";
  struct Case {
    const char* what;
    door::CommandLine commandLine;
    door::DropFile dropFile;
    std::string line;
  } cases[] = {
      {"no drop file: local mode", local, {}, ""},
      {"a drop file: standard I/O", withDropFile, {}, "stdio"},
      {"--line wins", withLine, door32(2, sv[1]), "/dev/ttyS1"},
      {"DOOR32.SYS telnet socket", withDropFile, door32(2, sv[1]), "fd:" + std::to_string(sv[1])},
      {"handle 0", withDropFile, door32(2, 0), "stdio"},
      {"handle -1", withDropFile, door32(2, -1), "stdio"},
      {"handle not open", withDropFile, door32(2, 977), "stdio"},
      {"local comm type", withDropFile, door32(0, sv[1]), "stdio"},
  };
  for (const Case& c : cases) EXPECT_EQ(door::CallerLineName(c.commandLine, c.dropFile), c.line) << c.what;
  close(sv[0]);
  close(sv[1]);
}

}  // namespace
