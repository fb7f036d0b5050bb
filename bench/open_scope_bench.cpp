// The open scope on the targets a hostile page can send: 100 KB that match, that fail at once,
// and that fail only at their end. RE2 does not backtrack, so each match is linear in the target.
#include <benchmark/benchmark.h>

#include <string>

#include "commands/open_scope.hpp"

namespace {

using ordavin::commands::OpenScope;

void admit(benchmark::State& state, const std::string& target) {
  const OpenScope scope = OpenScope::compile(ordavin::commands::kDefaultOpenPattern).value();
  for (auto _ : state) benchmark::DoNotOptimize(scope.admits(target));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(target.size()));
}

constexpr std::size_t kSize = 100 * 1024;

void BM_OpenScope_Matching100K(benchmark::State& state) { admit(state, "https://a.example/" + std::string(kSize, 'a')); }
void BM_OpenScope_RefusedAtOnce100K(benchmark::State& state) { admit(state, std::string(kSize, '-')); }
void BM_OpenScope_WordThenLineFeeds100K(benchmark::State& state) {
  admit(state, "https://\xC3\xA9" + std::string(kSize, '\n'));
}
void BM_OpenScope_UnicodeWords100K(benchmark::State& state) {
  std::string target = "mailto:";
  while (target.size() < kSize) target += "\xE4\xBA\x8B\xE4\xBB\xB6 ";  // CJK words and spaces
  admit(state, target);
}

}  // namespace

BENCHMARK(BM_OpenScope_Matching100K);
BENCHMARK(BM_OpenScope_RefusedAtOnce100K);
BENCHMARK(BM_OpenScope_WordThenLineFeeds100K);
BENCHMARK(BM_OpenScope_UnicodeWords100K);
