// The one way a C callback reaches C++ code (gtk/protocol/callbacks.hpp), on real GObject
// signals and sources: a handler that throws is reported under its own name and the program goes
// on (the other handlers of the signal run, the next emission runs it again, a result falls back
// to "not handled"); data is typed and owned as the helper says; a handler that does not fit its
// signal is stopped when it connects.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gtk/protocol/callbacks.hpp"
#include "gtk/protocol/glib_handles.hpp"

namespace ordavin::gtk {
namespace {

std::vector<std::string> g_reports;

void record(std::string_view what, const char* reason) noexcept {
  g_reports.push_back(std::string(what) + " | " + (reason != nullptr ? reason : "(none)"));
}

class Callbacks : public testing::Test {
 protected:
  void SetUp() override {
    g_reports.clear();
    set_failure_sink(record);
  }
  void TearDown() override { set_failure_sink(nullptr); }
};

struct Counter {
  int calls = 0;
  void on_cancelled(GCancellable*) {
    ++calls;
    throw std::runtime_error("a bad string");
  }
};

void count_cancelled(GCancellable*, Counter* counter) { ++counter->calls; }
void throw_unknown(GCancellable*) { throw 42; }

TEST_F(Callbacks, AThrowingHandlerIsReportedAndTheOthersStillRun) {
  auto cancellable = adopt(g_cancellable_new());
  Counter thrower;
  Counter after;
  connect<&Counter::on_cancelled>(cancellable.get(), "cancelled", &thrower);
  connect<throw_unknown>(cancellable.get(), "cancelled");
  connect<count_cancelled>(cancellable.get(), "cancelled", &after);

  g_cancellable_cancel(cancellable.get());
  EXPECT_EQ(thrower.calls, 1);
  EXPECT_EQ(after.calls, 1);
  ASSERT_EQ(g_reports.size(), 2u);
  EXPECT_EQ(g_reports[0], "the callback &ordavin::gtk::{anonymous}::Counter::on_cancelled | a bad string");
  EXPECT_EQ(g_reports[1], "the callback ordavin::gtk::{anonymous}::throw_unknown | (none)");

  // And again: nothing was left broken by the first throw.
  g_cancellable_reset(cancellable.get());
  g_cancellable_cancel(cancellable.get());
  EXPECT_EQ(thrower.calls, 2);
  EXPECT_EQ(after.calls, 2);
  EXPECT_EQ(g_reports.size(), 4u);
}

// GApplication::name-lost has a result that stops the emission once a handler says TRUE.
gboolean refuse_throwing(GApplication*, int* calls) {
  ++*calls;
  throw std::logic_error("no answer");
}
gboolean take_it(GApplication*, int* calls) {
  ++*calls;
  return TRUE;
}

TEST_F(Callbacks, AThrowingHandlerWithAResultAnswersNotHandled) {
  auto application = adopt(g_application_new(nullptr, G_APPLICATION_DEFAULT_FLAGS));
  int throwing = 0;
  int taking = 0;
  connect<refuse_throwing>(application.get(), "name-lost", &throwing);
  connect<take_it>(application.get(), "name-lost", &taking);
  gboolean handled = FALSE;
  g_signal_emit_by_name(application.get(), "name-lost", &handled);
  EXPECT_EQ(throwing, 1);
  EXPECT_EQ(taking, 1) << "the throwing handler's FALSE lets the next one answer";
  EXPECT_TRUE(handled);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_NE(g_reports[0].find("refuse_throwing | no answer"), std::string::npos) << g_reports[0];
}

gboolean throwing_source(int* runs) {
  ++*runs;
  throw std::runtime_error("in an idle task");
}

TEST_F(Callbacks, AThrowingSourceIsReportedAndRemoved) {
  int runs = 0;
  g_idle_add(callback<throwing_source>(), &runs);
  for (int i = 0; i < 5; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(runs, 1) << "a failed source answers G_SOURCE_REMOVE";
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_NE(g_reports[0].find("throwing_source | in an idle task"), std::string::npos) << g_reports[0];
}

struct Owned {
  explicit Owned(int* deleted) : deleted_(deleted) {}
  ~Owned() { ++*deleted_; }
  int* deleted_;
  int calls = 0;
};

void count_owned(GCancellable*, Owned* owned) { ++owned->calls; }

TEST_F(Callbacks, OwnedDataGoesWithItsConnection) {
  int deleted = 0;
  auto cancellable = adopt(g_cancellable_new());
  connect<count_owned>(cancellable.get(), "cancelled", std::make_unique<Owned>(&deleted));
  g_cancellable_cancel(cancellable.get());
  EXPECT_EQ(deleted, 0);
  cancellable.reset();
  EXPECT_EQ(deleted, 1);
}

TEST_F(Callbacks, ConnectionsAreUndoneWhenTheirOwnerGoesWhicheverGoesFirst) {
  auto kept = adopt(g_cancellable_new());
  auto gone = adopt(g_cancellable_new());
  Counter counter;
  {
    Connections connections;
    connections.add<count_cancelled>(kept.get(), "cancelled", &counter);
    connections.add<count_cancelled>(gone.get(), "cancelled", &counter);
    gone.reset();  // an instance that goes before the connections: nothing to undo there
  }
  g_cancellable_cancel(kept.get());
  EXPECT_EQ(counter.calls, 0) << "the owner went: its handler no longer runs";
}

void wrong_arity(GCancellable*, int, Counter*) {}

TEST(CallbacksDeathTest, AHandlerThatDoesNotFitItsSignalStopsTheProgramWhenItConnects) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto cancellable = adopt(g_cancellable_new());
  Counter counter;
  EXPECT_DEATH(connect<wrong_arity>(cancellable.get(), "cancelled", &counter),
               "wrong_arity cannot be connected to GCancellable::cancelled: the number of parameters differs");
  EXPECT_DEATH(connect<count_cancelled>(cancellable.get(), "no-such-signal", &counter), "there is no such signal");
}

}  // namespace
}  // namespace ordavin::gtk
