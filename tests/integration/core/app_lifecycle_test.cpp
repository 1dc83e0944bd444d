// Registration order, managed state, the first pass and the end of the loop.
#include <chrono>
#include <future>
#include <mutex>

#include "base/fatal.h"
#include "framework/url/url.h"
#include "tests/integration/core/headless_app_fixture.h"

namespace hostkit::testing {
namespace {

// Runs a headless application from start-up to the end of its loop and checks the order and result
// of what happens on the way. `recording_plugin` makes plugins whose hooks append lines to a
// shared `Journal`, and the first test compares those lines with one expected sequence. The
// journal locks on both sides and `get` returns a copy, so hooks may write from another thread
// while the test reads. The hooks hold the journal by reference, so it must be declared before the
// application and outlive it. The last test leaves the application out and drives the runtime
// directly.
struct Journal {
  std::mutex mutex;
  std::vector<std::string> lines;
  void add(std::string line) {
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
  }
  std::vector<std::string> get() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

// The lambdas copy `name` because callers pass a string literal, whose temporary string is gone
// once the plugin is built. `build()` is dereferenced without a check, so the name has to be one
// that it accepts.
std::unique_ptr<Plugin> recording_plugin(const std::string& name, Journal& journal,
                                         bool refuse_navigation) {
  return *PluginBuilder(name)
              .setup([&journal, name](const AppHandle&, const nlohmann::json& config) {
                journal.add("setup " + name + " " + config.dump());
                return std::expected<void, std::string>{};
              })
              .on_navigation([&journal, name, refuse_navigation](const Window&, const url::Url&) {
                journal.add("navigation " + name);
                // Returning false vetoes the navigation. The line is journalled first, so a
                // refusing plugin still shows up as having been asked.
                return !refuse_navigation;
              })
              .on_page_load([&journal, name](const Window&, const PageLoadEvent&) {
                journal.add("page load " + name);
              })
              .build();
}

TEST(AppLifecycle, HooksRunInRegistrationOrder) {
  Journal journal;
  AppBuilder builder;
  builder.plugin(recording_plugin("first", journal, false));
  builder.plugin(recording_plugin("second", journal, true));
  builder.plugin(recording_plugin("third", journal, false));
  // Registered after the three plugins, yet expected to run before their page load hooks: the
  // application's own hook comes first whatever the order of the builder calls.
  builder.on_page_load([&](const Window&, const PageLoadEvent&) { journal.add("page load app"); });
  builder.setup([&](const AppHandle& app) {
    journal.add(app.get_window("main") ? "setup hook with main" : "setup hook without main");
    return std::expected<void, std::string>{};
  });
  GeneratedContext context = make_context({});
  // Only "second" gets a configuration. The others are handed a null JSON value, which `dump()`
  // writes as "null" in the expected lines.
  context.config.plugins["second"] = {{"open", true}};
  HeadlessApp app(std::move(builder), std::move(context));

  // "second" refuses, so the whole request fails and "third" is not asked: the expected lines hold
  // no "navigation third".
  EXPECT_FALSE(app.runtime().request_navigation("main", "https://elsewhere.example/"));
  app.runtime().load_phase("main", webview::LoadPhase::Finished, LOCAL_PAGE);
  // The plugins' setups come before the application's setup hook, and by the time that hook runs
  // the window "main" can already be found.
  const std::vector<std::string> expected = {"setup first null", "setup second {\"open\":true}",
                                             "setup third null", "setup hook with main",
                                             "navigation first", "navigation second",
                                             "page load app",    "page load first",
                                             "page load second", "page load third"};
  EXPECT_EQ(journal.get(), expected);
}

TEST(AppLifecycle, ReservedPluginNamesAreRefused) {
  // A plain name can be reserved as well as one with the "core:" prefix. The third name shows that
  // an ordinary hyphenated name passes.
  EXPECT_FALSE(PluginBuilder("window").build());
  EXPECT_FALSE(PluginBuilder("core:app").build());
  EXPECT_TRUE(PluginBuilder("chat-external-navigation-handler").build());
}

TEST(AppLifecycle, ManagedStateIsKeyedByType) {
  struct Counter {
    int value = 0;
  };
  AppBuilder builder;
  // The first value of a type wins. The second `Counter` is turned away with false and does not
  // overwrite, so the state read below is still 1.
  EXPECT_TRUE(builder.manage(Counter{1}));
  EXPECT_FALSE(builder.manage(Counter{2}));
  HeadlessApp app(std::move(builder), make_context({}));
  EXPECT_EQ(app.handle().state<Counter>().value, 1);
  EXPECT_FALSE(app.handle().manage(Counter{3}));
  // The two lookups differ for a type nobody registered: `try_state` gives a null pointer, `state`
  // throws a fatal error. Use the first where absence is a normal case.
  EXPECT_EQ(app.handle().try_state<std::string>(), nullptr);
  EXPECT_THROW(app.handle().state<std::string>(), base::FatalError);
}

TEST(AppLifecycle, ClosingTheLastWindowEndsTheLoopWithZero) {
  bool exited = false;
  AppBuilder builder;
  builder.plugin(*PluginBuilder("saver").on_exit([&](const AppHandle&) { exited = true; }).build());
  HeadlessApp app(std::move(builder), make_context({}));
  WindowDefinition extra;
  extra.label = "kivo-2";
  // With this window there are two, so closing "main" leaves one open and only the close of
  // "kivo-2" is the last.
  ASSERT_TRUE(app.handle().build_window(extra));
  EXPECT_FALSE(app.handle().build_window(extra)) << "labels are unique";
  app.runtime().user_closes_window("main");
  app.runtime().sync();
  app.runtime().user_closes_window("kivo-2");
  // `stop()` hands back the loop's exit code. `exited` is read only after it has returned, since
  // the exit hook sets it while the loop is ending.
  EXPECT_EQ(app.stop(), 0);
  EXPECT_TRUE(exited);
}

// A window of the description that cannot be created ends the start-up: the user is told why,
// the setup hook does not run and the loop ends with a failure code instead of running on
// without a window.
TEST(AppLifecycle, AWindowThatCannotBeCreatedEndsTheStartUp) {
  bool setup_ran = false;
  AppBuilder builder;
  builder.setup([&](const AppHandle&) {
    setup_ran = true;
    return std::expected<void, std::string>{};
  });
  auto runtime = std::make_unique<headless::HeadlessRuntime>();
  // The runtime is moved into the application below. Moving the pointer does not move the object,
  // so this reference stays good for as long as `app` lives.
  headless::HeadlessRuntime& loop = *runtime;
  loop.refuse_window_creation("no display");
  // Building still succeeds under the refusal: the window is created in `run()`, which is where
  // the failure appears.
  auto app = builder.build(make_context({}), std::move(runtime), {});
  ASSERT_TRUE(app.has_value()) << app.error();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(app->run(), START_UP_FAILURE_EXIT_CODE);
  // The same reason goes to two places: alone with a newline on the error stream, and after an
  // introductory sentence in the message box.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "failed to create window `main`: no display\n");
  EXPECT_FALSE(setup_ran);
  const auto boxes = loop.message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "kivo-desktop");
  EXPECT_EQ(boxes[0].text,
            "The program could not start.\n\nfailed to create window `main`: no display");
  EXPECT_EQ(boxes[0].level, MessageLevel::Error);
  EXPECT_EQ(boxes[0].buttons, MessageButtons::Ok);
}

TEST(AppLifecycle, EveryWindowCarriesTheDefaultWindowIcon) {
  std::vector<std::uint8_t> pixels(32 * 32 * 4);
  // The values wrap at 256, for instance 5 at index 0, 18 at 1 and 9 at 20 (265 - 256), so
  // neighbouring channels differ and swapped or shifted bytes would fail the comparison.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>(i * 13 + 5);
  GeneratedContext context = make_context({});
  context.default_window_icon = RgbaImage{pixels, 32, 32};
  HeadlessApp app(AppBuilder{}, std::move(context));
  WindowDefinition extra;
  extra.label = "kivo-2";
  ASSERT_TRUE(app.handle().build_window(extra));
  // "main" comes from the description and "kivo-2" is built at run time, so both ways of making a
  // window are covered.
  for (const char* label : {"main", "kivo-2"}) {
    auto window = app.runtime().window(label);
    ASSERT_TRUE(window) << label;
    ASSERT_TRUE(window->icon) << label;
    EXPECT_EQ(window->icon->width, 32u) << label;
    EXPECT_EQ(window->icon->height, 32u) << label;
    EXPECT_EQ(window->icon->rgba, pixels) << label;
  }
}

TEST(AppLifecycle, WindowCallsFromAWorkerArePostedToTheLoop) {
  HeadlessApp app(AppBuilder{}, make_context({}));
  AppHandle handle = app.handle();
  // The task takes its own copy of the handle. Its result string proves that the window calls were
  // really made off the UI thread.
  auto task = handle.async_runtime().spawn_blocking([handle] {
    auto window = handle.get_window("main");
    if (!window) return std::string("no window");
    (void)window->navigate("https://chat.kivo.ai/chat");
    (void)window->hide_menu();
    return std::string(handle.is_ui_thread() ? "ui" : "worker");
  });
  auto result = task.join();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "worker");
  auto record = app.runtime().window("main");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->navigations, std::vector<std::string>{"https://chat.kivo.ai/chat"});
  EXPECT_FALSE(record->menu_visible);
}

// An exit hook that waits for a worker must not wait on a task still queued for the ended
// loop: such a task is dropped before the hooks run, so its waiter learns it never ran.
TEST(AppLifecycle, TasksQueuedAtTheEndAreDroppedBeforeTheExitHooks) {
  headless::HeadlessRuntime runtime;
  std::promise<void> promise;
  std::future<void> queued = promise.get_future();
  // Starts as `timeout` so that an exit hook that never ran fails the check for `ready` below.
  std::future_status seen_by_exit_hook = std::future_status::timeout;
  RuntimeCallbacks callbacks;
  // The wait is bounded: if the queued task were kept alive, the test would fail after five
  // seconds instead of hanging.
  callbacks.on_exit = [&] { seen_by_exit_hook = queued.wait_for(std::chrono::seconds(5)); };
  const int code = runtime.run(std::move(callbacks), [&] {
    // The task owns the promise. Dropping the task unrun destroys the promise, which makes the
    // future ready with a broken promise error. The exit is requested in the same callback, while
    // the task is still queued.
    runtime.post_to_ui([promise = std::move(promise)]() mutable { promise.set_value(); });
    runtime.request_exit(3);
  });
  EXPECT_EQ(code, 3);
  ASSERT_EQ(seen_by_exit_hook, std::future_status::ready);
  // `ready` alone would also hold if the task had run. Only a broken promise makes `get()` throw,
  // so this line tells the two apart.
  EXPECT_THROW(queued.get(), std::future_error) << "the queued task must not have run";
}

}  // namespace
}  // namespace hostkit::testing
