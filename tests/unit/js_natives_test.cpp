// JavaScript natives made through gtk/webext/natives.hpp, in a real JavaScriptCore context: a
// native that throws is reported and the page's call fails with an exception of its own, and the
// native (and the program) go on answering; data is the native's own.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gtk/webext/natives.hpp"

namespace ordavin::gtk {
namespace {

std::vector<std::string> g_reports;

void record(std::string_view what, const char* reason) noexcept {
  g_reports.push_back(std::string(what) + " | " + (reason != nullptr ? reason : "(none)"));
}

struct Binding {
  int calls = 0;
};

// Throws for a string, as a native does on text it cannot take.
void post(JSCValue* message, Binding* binding) {
  ++binding->calls;
  if (jsc_value_is_string(message)) throw std::runtime_error("a bad string");
}

JSCValue* count_args(GPtrArray* args, Binding* binding) {
  ++binding->calls;
  if (args->len == 0) throw std::runtime_error("no arguments");
  return jsc_value_new_number(jsc_value_get_context(static_cast<JSCValue*>(args->pdata[0])), args->len);
}

std::string run(JSCContext* context, const char* script) {
  auto value = adopt(jsc_context_evaluate(context, script, -1));
  GCharHandle text(jsc_value_to_string(value.get()));
  return text.get();
}

TEST(JsNatives, AThrowingNativeBecomesAnExceptionInThePageAndTheNextCallIsAnswered) {
  g_reports.clear();
  set_failure_sink(record);
  auto context = adopt(jsc_context_new());
  auto owned = std::make_unique<Binding>();
  Binding* binding = owned.get();
  auto post_fn = native<post>(context.get(), "post", std::move(owned));
  auto count_fn = native<count_args>(context.get(), "count", std::make_unique<Binding>());
  jsc_context_set_value(context.get(), "post", post_fn.get());
  jsc_context_set_value(context.get(), "count", count_fn.get());

  EXPECT_EQ(run(context.get(), "try { post('x'); 'no exception' } catch (e) { String(e) }"),
            "Error: the host could not handle the call");
  EXPECT_EQ(run(context.get(), "post(1); 'answered'"), "answered");
  EXPECT_EQ(binding->calls, 2);
  EXPECT_EQ(run(context.get(), "try { count() } catch (e) { String(e) }"), "Error: the host could not handle the call");
  EXPECT_EQ(run(context.get(), "count(1, 'a', null)"), "3");

  ASSERT_EQ(g_reports.size(), 2u);
  EXPECT_NE(g_reports[0].find("post | a bad string"), std::string::npos) << g_reports[0];
  EXPECT_NE(g_reports[1].find("count_args | no arguments"), std::string::npos) << g_reports[1];
  set_failure_sink(nullptr);
}

}  // namespace
}  // namespace ordavin::gtk
