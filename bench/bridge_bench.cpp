// Host-side cost of one page call: endpoint parse, key check, access check, dispatch of a trivial
// granted command and the answer, with the program's real access table.
#include <benchmark/benchmark.h>

#include "app/context.hpp"
#include "app/hooks_factory.hpp"
#include "app/startup.hpp"
#include "bridge/endpoint.hpp"
#include "bridge/fallback.hpp"
#include "bridge/result_script.hpp"
#include "testing/test_commands.hpp"

namespace {

using namespace ordavin;

// One object stands in for both window and webview: they share the label "main" and the page is at
// the local origin. Scripts sent to it are dropped and every document counts as current.
class NullWebview : public host::Webview {
 public:
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return label_; }
  void eval_in(const host::DocumentId&, std::string) override {}
  bool is_current(const host::DocumentId&) const override { return true; }
  std::string url() const override { return "ordavin://localhost/"; }
  host::PhysicalPosition position() const override { return {}; }
  host::PhysicalSize size() const override { return {}; }
  std::shared_ptr<host::Window> window() const override { return nullptr; }
  const std::string& window_origin() const override { return origin_; }

 private:
  std::string label_ = "main", origin_ = "ordavin://localhost";
};

class NullRuntime : public host::Runtime {
 public:
  // Runs the task at once on the caller's thread, so posted work is finished before post returns
  // and its cost falls inside the timed call.
  void post(std::function<void()> task) override { task(); }
  std::vector<std::shared_ptr<host::Window>> windows() const override { return {}; }
  std::vector<std::shared_ptr<host::Webview>> webviews() const override { return {}; }
  std::shared_ptr<host::Window> window(const std::string&) const override { return nullptr; }
  std::shared_ptr<host::Webview> webview(const std::string&) const override { return nullptr; }
  void destroy_window(const std::string&) override {}
};

// The hooks are built from the context, builder and runtime, so those are declared first: members
// are destroyed in reverse order, and the hooks go before what they were made from.
struct Host {
  host::Context context = app::build_context();
  app::HostBuilder builder = app::HostBuilder::create().value();
  NullRuntime runtime;
  host::WebviewHooks hooks;
  std::shared_ptr<host::Webview> webview = std::make_shared<NullWebview>();
  Host() {
    app::HostEnvironment env{context, builder, runtime};
    hooks = commands::hooks_with_test_commands()(env).value();
  }
};

// Built on the first call, which each benchmark using it makes before its timing loop, so start-up
// stays out of the figures. Later callers get the same host and the same invoke key.
Host& shared_host() {
  static Host host;
  return host;
}

// cmd goes into the URL unchanged, so the caller must percent-encode it: plugin:app|version is
// passed as plugin%3Aapp%7Cversion. The key header comes from the builder the hooks were made
// with.
host::HttpRequest endpoint_request(const Host& h, const std::string& cmd, const std::string& body) {
  host::HttpRequest r;
  r.method = "POST";
  r.url = "ipc://localhost/" + cmd;
  r.headers = {{"Content-Type", "application/json"}, {"Ordavin-Invoke-Key", h.builder.invoke_key},
               {"Origin", "ordavin://localhost"}, {"Ordavin-Callback", "3005231519"}, {"Ordavin-Error", "2874836053"},
               {"Accept", "*/*"}, {"User-Agent", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15"}};
  r.body.assign(body.begin(), body.end());
  return r;
}

// A granted plugin command (checked against the table) over the endpoint.
void BM_EndpointCall_AppVersion(benchmark::State& state) {
  Host& h = shared_host();
  const auto request = endpoint_request(h, "plugin%3Aapp%7Cversion", "{}");
  for (auto _ : state) {
    int status = 0;
    // The callback writes to a local of this iteration by reference, so the answer has to arrive
    // before the iteration ends; NullRuntime's immediate post keeps posted work inside it.
    h.hooks.ipc_request(h.webview, request, [&](host::HttpResponse r) { status = r.status; });
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_EndpointCall_AppVersion);

// A refused call: the same work up to the access check.
void BM_EndpointCall_Refused(benchmark::State& state) {
  Host& h = shared_host();
  auto request = endpoint_request(h, "plugin%3Awindow%7Cset_title", "{\"value\":\"x\"}");
  for (auto _ : state) {
    int status = 0;
    h.hooks.ipc_request(h.webview, request, [&](host::HttpResponse r) { status = r.status; });
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_EndpointCall_Refused);

// The same granted command over the fallback transport: message parse, key, access, dispatch,
// result script.
void BM_FallbackCall_AppVersion(benchmark::State& state) {
  Host& h = shared_host();
  // The command is written plainly, since JSON needs no percent-encoding. The key is spliced
  // between quotes without escaping, so it must hold no quote or backslash.
  const std::string body = R"({"cmd":"plugin:app|version","callback":3005231519,"error":2874836053,)"
                           R"("options":{"customProtocolIpcBlocked":true},"payload":{},"invokeKey":")" +
                           h.builder.invoke_key + "\"}";
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The message is moved into the hook, so a new one is filled each time and copying the body is
    // part of the measured time.
    host::FrameMessage m;
    m.body = body;
    m.document = {1, 1};
    m.origin = "ordavin://localhost";
    m.reply = [&](std::string script) { bytes += script.size(); };
    h.hooks.frame_message(h.webview, std::move(m));
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_FallbackCall_AppVersion);

void BM_EndpointParseOnly(benchmark::State& state) {
  Host& h = shared_host();
  const auto request = endpoint_request(h, "plugin%3Aapp%7Cversion", "{\"a\":[1,2,3],\"b\":\"text\"}");
  for (auto _ : state) {
    auto parsed = bridge::parse_endpoint_request(request);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_EndpointParseOnly);

void BM_ResultScript_ParseForm64KiB(benchmark::State& state) {
  std::string json = "[";
  while (json.size() < 65536) json += "\"it's a \\\\ value\",";
  // Each element takes 18 bytes with its comma, so the loop stops at 1 + 3641 * 18 = 65539 bytes.
  // Overwriting the last comma closes the array as valid JSON at the same length.
  json.back() = ']';
  for (auto _ : state) {
    auto script = bridge::result_script(1, json);
    benchmark::DoNotOptimize(script);
  }
  // Throughput counts the JSON going in, not the script coming out.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(json.size()));
}
BENCHMARK(BM_ResultScript_ParseForm64KiB);

}  // namespace
