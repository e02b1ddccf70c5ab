/*
 * Tests parsing of argv into a program, switches and arguments, building a command line by
 * appending, copying and resetting it, and the process-wide command line.
 */
#include "cef/commandline.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

std::vector<std::string> argvOf(CefRefPtr<CefCommandLine> line) {
  std::vector<CefString> argv;
  line->GetArgv(argv);
  return std::vector<std::string>(argv.begin(), argv.end());
}

std::vector<std::string> argumentsOf(CefRefPtr<CefCommandLine> line) {
  CefCommandLine::ArgumentList arguments;
  line->GetArguments(arguments);
  return std::vector<std::string>(arguments.begin(), arguments.end());
}

TEST(CefCommandLine, ReadsSwitchesAndArgumentsFromArgv) {
  // One-dash and two-dash words are both switches, a lone "-" is an argument, and after "--" every
  // word is an argument; HasSwitch takes the bare, case-sensitive name.
  const char* argv[] = {"/opt/app/LessonHall", "--type=renderer", "-single", "--lang=zh-CN=x", "page.html",
                        "--Mixed-Case", "-", "--", "--not-a-switch"};
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->InitFromArgv(9, argv);
  EXPECT_EQ(line->GetProgram(), "/opt/app/LessonHall");
  EXPECT_EQ(line->GetSwitchValue("type"), "renderer");
  EXPECT_TRUE(line->HasSwitch("single"));
  EXPECT_EQ(line->GetSwitchValue("single"), "");
  EXPECT_EQ(line->GetSwitchValue("lang"), "zh-CN=x");  // split at the first "="
  EXPECT_TRUE(line->HasSwitch("Mixed-Case"));
  EXPECT_FALSE(line->HasSwitch("mixed-case"));
  EXPECT_FALSE(line->HasSwitch("not-a-switch"));
  EXPECT_FALSE(line->HasSwitch("--type"));
  // The "--" marker is not returned as an argument, yet argv keeps it between the arguments it
  // separated.
  EXPECT_EQ(argumentsOf(line), (std::vector<std::string>{"page.html", "-", "--not-a-switch"}));
  // Switches come before the arguments, in their order.
  EXPECT_EQ(argvOf(line), (std::vector<std::string>{"/opt/app/LessonHall", "--type=renderer", "-single",
                                                    "--lang=zh-CN=x", "--Mixed-Case", "page.html", "-", "--",
                                                    "--not-a-switch"}));
}

TEST(CefCommandLine, AppendedSwitchesGoBeforeArgumentsWithOnePrefix) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->SetProgram("prog");
  line->AppendArgument("file");
  line->AppendSwitch("a");
  line->AppendSwitchWithValue("b", "0");
  line->AppendSwitch("--c");  // a key carrying its own prefix keeps it once
  // Setting b twice keeps two entries in the string form but one in the switch map, whose value is
  // the last one set, so three switches are counted.
  line->AppendSwitchWithValue("b", "1");
  EXPECT_TRUE(line->HasSwitch("c"));
  EXPECT_EQ(line->GetSwitchValue("b"), "1");
  EXPECT_EQ(line->GetCommandLineString(), "prog --a --b=0 --c --b=1 file");
  CefCommandLine::SwitchMap switches;
  line->GetSwitches(switches);
  EXPECT_EQ(switches.size(), 3u);
  EXPECT_TRUE(line->HasArguments());

  // The copy is independent, and Reset clears the program as well as the switches and arguments.
  CefRefPtr<CefCommandLine> copy = line->Copy();
  copy->AppendSwitch("d");
  EXPECT_FALSE(line->HasSwitch("d"));
  line->Reset();
  EXPECT_FALSE(line->HasSwitches());
  EXPECT_FALSE(line->HasArguments());
  EXPECT_EQ(line->GetProgram(), "");
}

TEST(CefCommandLine, GlobalLineIsThisProcess) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::GetGlobalCommandLine();
  char self[4096] = {};
  // readlink does not end the buffer with a NUL, so the buffer starts zeroed and one byte is kept
  // free.
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  std::string program = line->GetProgram();
  // The program's last path part is searched for in the real path; with no slash, rfind gives
  // npos, npos + 1 wraps to 0, and the whole program name is used.
  ASSERT_FALSE(program.empty());
  // argv[0] names this test program (as started, possibly through a wrapper path).
  EXPECT_NE(std::string(self).find(program.substr(program.rfind('/') + 1)), std::string::npos);
}

}  // namespace

namespace {

TEST(CefCommandLine, GlobalLineIsOneObjectThatKeepsChanges) {
  CefRefPtr<CefCommandLine> first = CefCommandLine::GetGlobalCommandLine();
  // The switch added here stays on the process-wide line for any later test in the same process.
  first->AppendSwitchWithValue("added-by-test", "with blank");
  CefRefPtr<CefCommandLine> second = CefCommandLine::GetGlobalCommandLine();
  // Both calls return one shared object.
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(second->GetSwitchValue("added-by-test"), "with blank");
}

}  // namespace
