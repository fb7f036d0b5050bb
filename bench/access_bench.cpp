// Cost of the access check per page-to-host call, and of deriving the table at start-up.
#include <benchmark/benchmark.h>

#include "access/authority.hpp"

namespace {

using ordavin::access::AccessAuthority;
using ordavin::access::OriginClass;

const AccessAuthority& authority() {
  static const AccessAuthority instance(ordavin::access::program_table().value());
  return instance;
}

const std::string& local_url() {
  static const std::string url = ordavin::access::local_origin_url() + "/index.html";
  return url;
}

constexpr std::string_view kRemoteUrl = "https://chat.ordavin.example/";

// Resolution alone, origin already classified: the part done under the lock.
void BM_ResolveGranted(benchmark::State& state) {
  const OriginClass origin = OriginClass::local();
  for (auto _ : state) benchmark::DoNotOptimize(authority().resolve("plugin:window|title", "main", "main", origin));
}
BENCHMARK(BM_ResolveGranted);

void BM_ResolveRefusedNoRow(benchmark::State& state) {
  const OriginClass origin = OriginClass::local();
  for (auto _ : state) benchmark::DoNotOptimize(authority().resolve("plugin:window|set_title", "main", "main", origin));
}
BENCHMARK(BM_ResolveRefusedNoRow);

void BM_ResolveRefusedRemote(benchmark::State& state) {
  const OriginClass origin = OriginClass::remote(std::string(kRemoteUrl));
  for (auto _ : state) benchmark::DoNotOptimize(authority().resolve("plugin:window|title", "main", "main", origin));
}
BENCHMARK(BM_ResolveRefusedRemote);

// The whole decision a call gets: URL parse and origin classification, resolution, refusal text.
void BM_DecideGrantedLocal(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(authority().decide("plugin:window|title", "main", "main", local_url()));
}
BENCHMARK(BM_DecideGrantedLocal);

void BM_DecideRefusedRemote(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(authority().decide("plugin:window|title", "main", "main", kRemoteUrl));
}
BENCHMARK(BM_DecideRefusedRemote);

void BM_DecideRefusedNoRow(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(authority().decide("plugin:shell|execute", "main", "main", local_url()));
}
BENCHMARK(BM_DecideRefusedNoRow);

void BM_ClassifyOrigin(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ordavin::access::classify_origin(kRemoteUrl));
}
BENCHMARK(BM_ClassifyOrigin);

// Start-up: catalogue built, capability expanded, 93 rows derived.
void BM_DeriveProgramTable(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ordavin::access::program_table());
}
BENCHMARK(BM_DeriveProgramTable)->Unit(benchmark::kMicrosecond);

}  // namespace
