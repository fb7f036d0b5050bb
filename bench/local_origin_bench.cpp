// The local origin answers every request by decompressing the asset anew: what one answer costs.
#include <benchmark/benchmark.h>

#include "host/local_origin.hpp"
#include "host/mime.hpp"

namespace {

using namespace ordavin::host;

void BM_AnswerRoot(benchmark::State& state) {
  EmbeddedAssets assets(ordavin::manifest::AssetTable::embedded());
  for (auto _ : state) {
    benchmark::DoNotOptimize(answer_local_request("ordavin://localhost/", assets, "https://chat.ordavin.example", {}));
  }
}
BENCHMARK(BM_AnswerRoot);

// Three fall-back steps before the connecting page.
void BM_AnswerFallback(benchmark::State& state) {
  EmbeddedAssets assets(ordavin::manifest::AssetTable::embedded());
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        answer_local_request("ordavin://localhost/settings/profile?tab=2", assets, "https://chat.ordavin.example", {}));
  }
}
BENCHMARK(BM_AnswerFallback);

void BM_WindowOrigin(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(window_origin("https://chat.ordavin.example:8443/a/b?c#d", false));
}
BENCHMARK(BM_WindowOrigin);

}  // namespace
