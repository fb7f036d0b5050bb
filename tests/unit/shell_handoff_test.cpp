// The Linux hand-off of the external open (GIO): a named program gets the target as its one
// argument and is not waited for; failures carry the system's message and code. The default
// handler is exercised end to end (tests/e2e/test_shell.py), where the desktop's handlers can be
// isolated before GLib first reads them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "commands/shell_handoff.hpp"

namespace ordavin::commands {
namespace {

namespace fs = std::filesystem;

class LinuxHandoff : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ordavin-handoff-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Records each argument on its own line, framed so that spaces and quotes show; sleeps
    // afterwards so that a hand-off that waited for it would be seen to.
    program_ = dir_ / "ordavin-test-program";
    std::ofstream(program_) << "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>\\n' \"$a\"; done > \"" << (dir_ / "args").string()
                            << ".tmp\"\nmv \"" << (dir_ / "args").string() << ".tmp\" \"" << (dir_ / "args").string()
                            << "\"\nexec >/dev/null 2>&1\nsleep 5\n";
    fs::permissions(program_, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    ::setenv("PATH", (dir_.string() + ":" + saved_path_).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    fs::remove_all(dir_);
  }

  std::string recorded(std::chrono::seconds timeout = std::chrono::seconds(10)) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(dir_ / "args");
      if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "(nothing recorded)";
  }

  fs::path dir_;
  fs::path program_;
  std::string saved_path_;
};

TEST_F(LinuxHandoff, ProgramGetsTheTargetAsItsOneArgumentAndIsNotWaitedFor) {
  const std::string target = R"(https://ab.example/a b?q="x y"&r='z' $(touch pwned) ; | \ *)";
  const auto started = std::chrono::steady_clock::now();
  Status s = open_with_system(target, std::string("ordavin-test-program"));
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(s) << s.message();
  EXPECT_LT(took, std::chrono::seconds(4));  // the program sleeps 5 s after recording
  EXPECT_EQ(recorded(), "<" + target + ">\n");
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(LinuxHandoff, FailuresCarryTheSystemMessageAndCode) {
  Status missing = open_with_system("https://ab.example/", std::string("ordavin-no-such-program"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.message(),
            "Failed to execute child process “ordavin-no-such-program” (No such file or directory) (os error 2)");

  fs::permissions(program_, fs::perms::owner_read | fs::perms::owner_write);
  Status not_executable = open_with_system("https://ab.example/", std::string("ordavin-test-program"));
  ASSERT_FALSE(not_executable);
  EXPECT_TRUE(not_executable.message().ends_with(" (os error 13)")) << not_executable.message();

  Status no_handler = open_with_system("ordavin-test-unhandled:x", std::nullopt);
  ASSERT_FALSE(no_handler);
  EXPECT_EQ(no_handler.message(), "Operation not supported (os error 95)");
}

TEST_F(LinuxHandoff, TargetsWithANulAreRefused) {
  const std::string target("https://ab.example/\0--evil", 26);
  for (const auto& program : {std::optional<std::string>(), std::optional<std::string>("ordavin-test-program")}) {
    Status s = open_with_system(target, program);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.message(), "Invalid argument (os error 22)");
  }
  Status empty = open_with_system("", std::nullopt);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.message(), "Invalid argument (os error 22)");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(dir_ / "args"));
}

}  // namespace
}  // namespace ordavin::commands
