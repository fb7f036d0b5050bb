/*
 * Runs the start-up sequence with some of its steps replaced, and judges it by its exit code and
 * by what it writes to stderr. The context is built on a thread of its own with a large stack; it
 * is then passed, with the builder holding the shell plugin, to the run step. A failure in either
 * place ends with the fatal exit code, and a failure while building the context keeps the run step
 * from starting.
 */
#include <gtest/gtest.h>

#include "app/fatal.hpp"
#include "app/startup.hpp"
#include "commands/shell.hpp"
#include "support/os.hpp"

namespace ordavin::app {
namespace {

// Leaves build_context at its default and makes the other steps succeed, so that a test replaces
// only the step it is about.
Startup normal_startup() {
  Startup s;
  s.make_shell_plugin = [] {
    return commands::make_shell_plugin([](const std::string&, const std::optional<std::string>&) { return Status{}; });
  };
  s.run_host = [](HostBuilder, host::Context) { return Status{}; };
  return s;
}

TEST(Startup, HandsBuilderAndContextToTheHostAndEndsWithZero) {
  Startup s = normal_startup();
  std::size_t stack = 0;
  std::string thread_name;
  s.build_context = [&] {
    // Both values must be read inside the step, because they describe the thread it runs on.
    // 8'388'608 below is 8 * 1024 * 1024, that is 8 MiB.
    stack = support::current_thread_stack_reserve();
    thread_name = thread_report_name();
    return build_context();
  };
  bool ran = false;
  s.run_host = [&](HostBuilder builder, host::Context context) {
    // The expectations in this step would be passed over silently if it were not called, which is
    // why the flag is checked afterwards.
    ran = true;
    EXPECT_EQ(builder.invoke_key.size(), 20u);
    EXPECT_EQ(builder.plugins.size(), 1u);
    EXPECT_EQ(builder.plugins.at(0)->name(), "shell");
    EXPECT_EQ(context.manifest.app.windows.at(0).label, "main");
    return Status{};
  };
  EXPECT_EQ(run(std::move(s)), 0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(stack, 8'388'608u);
  EXPECT_EQ(thread_name, kContextThreadName);
}

TEST(Startup, FatalErrorWhileBuildingTheContextEndsWith101) {
  Startup s = normal_startup();
  // The return type has to be spelled out: the body has no return statement, so it would otherwise
  // be deduced as void.
  s.build_context = []() -> host::Context { fatal("manifest exploded"); };
  bool ran = false;
  s.run_host = [&](HostBuilder, host::Context) {
    ran = true;
    return Status{};
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(std::move(s)), kExitFatal);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ran);
  // The thread's own report first, then the one-line message of the join.
  EXPECT_NE(err.find("thread 'gen-app-context' hit a fatal error at tests/unit/startup_test.cpp:"), std::string::npos) << err;
  EXPECT_NE(err.find("\nmanifest exploded\n"), std::string::npos) << err;
  EXPECT_TRUE(err.ends_with("ordavin: creating the generated application context failed with a fatal error\n")) << err;
}

TEST(Startup, FailingRunStepEndsWith101AndItsMessage) {
  // An error returned by the run step, unlike one raised on the context thread, is reported for
  // the thread 'main'.
  Startup s = normal_startup();
  s.run_host = [](HostBuilder, host::Context) { return Status{Error{"plugin shell failed to set up: bad scope"}}; };
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(std::move(s)), kExitFatal);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("thread 'main' hit a fatal error at src/app/startup.cpp:"), std::string::npos) << err;
  EXPECT_TRUE(err.ends_with("\nerror while running Ordavin desktop app: plugin shell failed to set up: bad scope\n")) << err;
}

TEST(Startup, ContextThreadThatCannotBeCreatedEndsWith101) {
  Startup s = normal_startup();
  s.context_stack = std::size_t{1} << 62;  // no system can reserve this
  bool built = false;
  s.build_context = [&] {
    built = true;
    return build_context();
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(std::move(s)), kExitFatal);
  std::string err = testing::internal::GetCapturedStderr();
  // When the thread cannot be created, the context is not built on the calling thread instead.
  EXPECT_FALSE(built);
  EXPECT_NE(err.find("\nunable to create thread with 8MiB stack: "), std::string::npos) << err;
  EXPECT_NE(err.find("(os error "), std::string::npos) << err;
}

TEST(Startup, FatalReportNamesThreadLocationAndMessage) {
  // The expected line number is taken from this object, so moving the test within the file does
  // not break it.
  auto where = SourceLocation::current();
  std::string report = fatal_report("main", "boom", where);
  EXPECT_EQ(report, "thread 'main' hit a fatal error at tests/unit/startup_test.cpp:" + std::to_string(where.line) +
                        ":\nboom\n");
  // A source handed over relative to the build folder still reads as a path in the tree.
  EXPECT_EQ(fatal_report("main", "boom", SourceLocation{"../../src/app/startup.cpp", 7}),
            "thread 'main' hit a fatal error at src/app/startup.cpp:7:\nboom\n");
}

}  // namespace
}  // namespace ordavin::app
