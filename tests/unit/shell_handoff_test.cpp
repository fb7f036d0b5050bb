// The Linux hand-off of the external open (GIO): a named program gets the target as its one
// argument and is not waited for; failures carry the system's message and code; paths go to the
// handler for their type, a directory falling back to it when no file manager service answers.
// GLib reads the desktop's handler configuration once per process, so the cases that need their
// own configuration run in a child process of this test binary with its environment set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gtk/ui/shell_handoff.hpp"

namespace ordavin::gtk {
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
  // The operating system's message for the code, never GLib's sentence about the child.
  Status missing = open_with_system("https://ab.example/", std::string("ordavin-no-such-program"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.message(), "No such file or directory (os error 2)");

  fs::permissions(program_, fs::perms::owner_read | fs::perms::owner_write);
  Status not_executable = open_with_system("https://ab.example/", std::string("ordavin-test-program"));
  ASSERT_FALSE(not_executable);
  EXPECT_EQ(not_executable.message(), "Permission denied (os error 13)");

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

// Run only as the child of PathsGoToTheHandlerForTheirType, in the environment it sets up.
TEST(LinuxHandoffChild, DISABLED_OpenPaths) {
  const char* dir = std::getenv("ORDAVIN_TEST_DIR");
  ASSERT_NE(dir, nullptr);
  for (const std::string& target : {std::string(dir) + "/folder", std::string(dir) + "/notes.txt"}) {
    Status s = open_with_system(target, std::nullopt);
    EXPECT_TRUE(s) << target << ": " << s.message();
  }
}

TEST_F(LinuxHandoff, PathsGoToTheHandlerForTheirType) {
  fs::create_directories(dir_ / "folder");
  std::ofstream(dir_ / "notes.txt") << "notes\n";
  for (const char* sub : {"data/applications", "config", "runtime"}) fs::create_directories(dir_ / sub);
  std::ofstream(dir_ / "data/applications/ordavin-test-handler.desktop")
      << "[Desktop Entry]\nType=Application\nName=Handler\nNoDisplay=true\nExec=" << program_.string()
      << " %u\nMimeType=inode/directory;text/plain;\n";
  std::ofstream(dir_ / "config/mimeapps.list") << "[Default Applications]\ninode/directory=ordavin-test-handler.desktop\n"
                                                  "text/plain=ordavin-test-handler.desktop\n";
  // Each handler run records its arguments; the two runs would race for one file.
  std::ofstream(program_) << "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>\\n' \"$a\"; done >> \"" << (dir_ / "runs").string()
                          << "\"\n";
  fs::permissions(program_, fs::perms::owner_all);

  std::vector<std::string> env_text = {
      "PATH=" + saved_path_,
      "HOME=" + dir_.string(),
      "XDG_DATA_HOME=" + (dir_ / "data").string(),
      "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
      "XDG_DATA_DIRS=" + (dir_ / "none").string(),
      "XDG_CONFIG_DIRS=" + (dir_ / "none").string(),
      "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string(),
      // No file manager service can answer: the directory falls back to its handler.
      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir_ / "no-bus").string(),
      "ORDAVIN_TEST_DIR=" + dir_.string(),
  };
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=LinuxHandoffChild.DISABLED_OpenPaths";
  std::string disabled = "--gtest_also_run_disabled_tests";
  std::vector<char*> argv{self.data(), filter.data(), disabled.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's cases failed (status " << status << ")";

  const std::string expected_dir = "<" + (dir_ / "folder").string() + ">\n";
  const std::string expected_file = "<" + (dir_ / "notes.txt").string() + ">\n";
  std::string runs;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(dir_ / "runs");
    std::ostringstream text;
    text << in.rdbuf();
    runs = text.str();
    if (runs.size() >= expected_dir.size() + expected_file.size()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(runs == expected_dir + expected_file || runs == expected_file + expected_dir) << runs;
}

}  // namespace
}  // namespace ordavin::gtk
