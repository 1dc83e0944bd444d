// Events reach only the web views whose pages registered a listener that the gate admitted.
#include "tests/integration/core/headless_app_fixture.h"

namespace hostkit::testing {
namespace {

// Emits events and counts, in the scripts the headless runtime recorded for each window, those
// that deliver this event to a given handler. A page registers with a listen call that carries a
// handler id, and a delivery is a callback script with the same id. Scripts pile up, so the counts
// are running totals, and `sync()` comes between an emit and the count.
constexpr const char* EVENT = "kivo://connectivity-changed";

// A script counts only if it is a callback for this handler and its value is an object naming the
// event. Parsing is told not to throw: malformed text gives a discarded value, which is no object
// and so no delivery.
bool is_delivery(const std::string& script, std::uint32_t handler) {
  const auto read = kivo::testing::read_callback_script(script);
  if (!read || read->id != handler) return false;
  const auto value = nlohmann::json::parse(read->value_text, nullptr, false);
  return value.is_object() && value.value("event", "") == EVENT;
}

int deliveries(const std::vector<std::string>& scripts, std::uint32_t handler) {
  return static_cast<int>(std::count_if(scripts.begin(), scripts.end(),
                                        [&](const auto& s) { return is_delivery(s, handler); }));
}

TEST(Events, ReachOnlyRegisteredAndAdmittedWebViews) {
  // Both windows load the same public page, so the different answers to their listen calls come
  // from the window and not from the page.
  auto grants = make_grants({{"plugin:event|listen", Ctx::Both}, {"plugin:event|emit", Ctx::Both}});
  HeadlessApp app(AppBuilder{}, make_context(std::move(grants)));
  WindowDefinition extra;
  extra.label = "kivo-1";
  ASSERT_TRUE(app.handle().build_window(extra));
  auto& runtime = app.runtime();
  runtime.load_page("main", PUBLIC_PAGE);
  runtime.load_page("kivo-1", PUBLIC_PAGE);

  auto listen = app.call("main", "plugin:event|listen", {{"event", EVENT}, {"handler", 7}});
  ASSERT_TRUE(listen && listen->ok);
  // A refusal is still an answer: the call returns a value, and that value carries the reason.
  auto refused = app.call("kivo-1", "plugin:event|listen", {{"event", EVENT}, {"handler", 8}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->value, "Command plugin:event|listen not allowed by ACL");

  ASSERT_TRUE(app.handle().emit(EVENT, {{"reachable", true}}));
  runtime.sync();
  EXPECT_EQ(deliveries(runtime.scripts("main"), 7), 1);
  EXPECT_EQ(deliveries(runtime.scripts("kivo-1"), 8), 0);
  // Stricter than the count above: the event's name may not appear in any script of the refused
  // window, whatever the handler id.
  const auto other_scripts = runtime.scripts("kivo-1");
  EXPECT_TRUE(std::none_of(other_scripts.begin(), other_scripts.end(),
                           [](const auto& s) { return s.find(EVENT) != std::string::npos; }));

  // A page emits: the same delivery; a new document forgets the old page's listeners.
  auto emitted = app.call("main", "plugin:event|emit", {{"event", EVENT}, {"payload", 1}});
  ASSERT_TRUE(emitted && emitted->ok);
  runtime.sync();
  EXPECT_EQ(deliveries(runtime.scripts("main"), 7), 2);
  runtime.load_page("main", PUBLIC_PAGE);
  // Emitting with no listener left still succeeds. The total stays at 2, so nothing reached the
  // old handler.
  ASSERT_TRUE(app.handle().emit(EVENT, nullptr));
  runtime.sync();
  EXPECT_EQ(deliveries(runtime.scripts("main"), 7), 2);
}

TEST(Events, EmitFromAWorkerIsPostedToTheLoop) {
  auto grants = make_grants({{"plugin:event|listen", Ctx::Local}});
  HeadlessApp app(AppBuilder{}, make_context(std::move(grants)));
  app.runtime().load_page("main", LOCAL_PAGE);
  ASSERT_TRUE(app.call("main", "plugin:event|listen", {{"event", EVENT}, {"handler", 3}}));
  AppHandle handle = app.handle();
  handle.async_runtime().spawn([handle] { (void)handle.emit(EVENT, {{"reachable", false}}); });
  // Nothing joins the spawned task, so the test has to wait for the script to appear instead of
  // counting at once.
  EXPECT_TRUE(
      app.runtime().wait_for_script("main", [](const auto& s) { return is_delivery(s, 3); }));
  EXPECT_FALSE(app.handle().emit("bad event name!", nullptr));
}

}  // namespace
}  // namespace hostkit::testing
