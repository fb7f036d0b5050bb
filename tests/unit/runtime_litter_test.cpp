/*
 * Checks how a process id is read from a sandbox folder's name. The whole name has to be webkit-,
 * an id from 1 to 2147483647, a hyphen and a count, neither number with a leading zero; anything
 * else gives no id.
 */
#include "host/runtime_litter.hpp"

#include <gtest/gtest.h>

namespace ordavin::host {
namespace {

TEST(RuntimeLitter, OnlyTheSandboxsOwnFolderNamesGiveAProcess) {
  struct Row {
    const char* name;
    std::optional<long> pid;
  };
  const Row rows[] = {
      {"webkit-4242-0", 4242},
      {"webkit-1-17", 1},
      {"webkit-2147483647-3", 2147483647},
      {"webkit-4242", std::nullopt},           // no count
      {"webkit-4242-", std::nullopt},
      {"webkit--0", std::nullopt},
      {"webkit-0-0", std::nullopt},            // no process 0
      {"webkit-042-0", std::nullopt},          // leading zero: not a name the sandbox writes
      {"webkit-42-01", std::nullopt},
      {"webkit-+42-0", std::nullopt},
      {"webkit- 42-0", std::nullopt},
      {"webkit-42-0-1", std::nullopt},
      {"webkit-42-0/..", std::nullopt},
      {"webkit-2147483648-0", std::nullopt},   // above any process id
      {"webkit-99999999999-0", std::nullopt},
      {"WebKit-42-0", std::nullopt},
      {"xwebkit-42-0", std::nullopt},
      {"webkit-42-0.bak", std::nullopt},
      {"org.example.App", std::nullopt},
      {"", std::nullopt},
  };
  // An empty optional equals only another empty one, so a wrongly accepted name fails whatever id
  // it gives.
  for (const auto& row : rows) EXPECT_EQ(sandbox_folder_pid(row.name), row.pid) << row.name;
}

}  // namespace
}  // namespace ordavin::host
