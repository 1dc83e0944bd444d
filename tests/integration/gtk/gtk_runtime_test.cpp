/*
 * Drives the GTK runtime on a real display and checks windows, menus, dialogs and trays through
 * GTK itself. A test creates a runtime, arms a watchdog and calls run() with a start callback that
 * builds what is needed; run() blocks until an exit request, the Quit item or the closing of the
 * last window ends the loop. Steps that need the loop to move on are posted to it or put on a
 * timer, and they record their results in variables of the test, which are checked after run() has
 * returned. The watchdog and the polling timers belong to GLib's default context, which the tests
 * share, so each test removes its own before it ends.
 */
#include "framework/runtime/gtk/gtk_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace hostkit::gtk {
namespace {

// Ends the loop with a code of its own when a test hangs.
guint watchdog(GtkRuntime& runtime, unsigned seconds = 30) {
  // The timer keeps the bare address of the runtime, so the caller has to remove it by the
  // returned id while the runtime still exists. It also covers a failed ASSERT inside a start
  // callback: that leaves only the lambda, often before the exit request, and the loop would
  // otherwise run on.
  return g_timeout_add_seconds(
      seconds,
      [](gpointer data) -> gboolean {
        static_cast<GtkRuntime*>(data)->request_exit(99);
        return G_SOURCE_REMOVE;
      },
      &runtime);
}

// The geometry test reads this size back as 400 by 300, so the two have to change together.
WindowDefinition plain_window(const std::string& label) {
  WindowDefinition definition;
  definition.label = label;
  definition.width = 400;
  definition.height = 300;
  return definition;
}

webview::WebViewOptions blank_page() {
  webview::WebViewOptions options;
  // The page is given as text, so the tests need no server and no assets.
  options.start_html = "<html><body>test</body></html>";
  return options;
}

TEST(GtkRuntimeLoop, PostedTasksRunOnTheLoopInOrderAndExitCodeIsReturned) {
  GtkRuntime runtime;
  std::vector<int> seen;
  std::atomic<bool> wrong_thread{false};
  const guint dog = watchdog(runtime);
  const int code = runtime.run({}, [&] {
    // Several producers at once: each one's tasks must keep their order.
    std::thread producer([&] {
      for (int i = 0; i < 200; ++i) {
        runtime.post_to_ui([&, i] {
          // Tasks are posted from the producer but have to run on the loop's thread. That is also
          // why the plain vector needs no lock.
          if (!runtime.is_ui_thread()) wrong_thread = true;
          seen.push_back(i);
          // The exit is requested by the last task itself, so with the order kept all 200 have run
          // by then.
          if (i == 199) runtime.request_exit(7);
        });
      }
    });
    // The start callback waits for the producer, so posting must not wait for a task to run;
    // otherwise the two threads would block each other.
    producer.join();
  });
  g_source_remove(dog);
  EXPECT_EQ(code, 7);
  EXPECT_FALSE(wrong_thread);
  ASSERT_EQ(seen.size(), 200u);
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(seen[i], i);
  // The same thread counted as the UI thread during the run. Once run() has returned it no longer
  // does.
  EXPECT_FALSE(runtime.is_ui_thread());
}

TEST(GtkRuntimeLoop, ExitRequestedDuringFirstPassEndsWithoutWaitingAndDropsLaterTasks) {
  GtkRuntime runtime;
  bool ran_late = false;
  const guint dog = watchdog(runtime);
  // The request comes from the start callback, before the loop has waited for any event, and must
  // not be forgotten when the loop begins.
  const int code = runtime.run({}, [&] { runtime.request_exit(3); });
  g_source_remove(dog);
  EXPECT_EQ(code, 3);
  runtime.post_to_ui([&] { ran_late = true; });
  // Runs whatever is still pending, without blocking. A task that had been queued and not dropped
  // would run here and set the flag.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_FALSE(ran_late);
}

TEST(GtkRuntimeWindows, ClosingTheLastWindowEndsTheLoopWithZeroAfterTheExitHookSawIt) {
  GtkRuntime runtime;
  std::vector<std::string> closed;
  std::vector<std::string> labels_at_exit;
  RuntimeCallbacks callbacks;
  callbacks.on_window_closed = [&](const std::string& label) { closed.push_back(label); };
  // Reads the labels inside the hook, to show that the last window is still listed at that moment.
  callbacks.on_exit = [&] { labels_at_exit = runtime.window_labels(); };
  const guint dog = watchdog(runtime);
  const int code = runtime.run(std::move(callbacks), [&] {
    ASSERT_TRUE(runtime.create_window(plain_window("main"), blank_page()));
    ASSERT_TRUE(runtime.create_window(plain_window("second"), blank_page()));
    // A label can be used once; the second window of that name is refused, and so is closing a
    // label that does not exist.
    EXPECT_FALSE(runtime.create_window(plain_window("second"), blank_page()));
    EXPECT_FALSE(runtime.close_window("nope"));
    runtime.post_to_ui([&] {
      // A window that is not the last one goes at once and is reported.
      EXPECT_TRUE(runtime.close_window("second"));
      EXPECT_EQ(runtime.window_labels(), std::vector<std::string>{"main"});
      // The user closes the last one through the window manager.
      GdkEvent* event = gdk_event_new(GDK_DELETE);
      // gdk_event_free releases the event's window, so the event needs a reference of its own.
      // Without it the runtime's window would lose one.
      event->any.window = GDK_WINDOW(
          g_object_ref(gtk_widget_get_window(GTK_WIDGET(runtime.native_window("main")))));
      gtk_main_do_event(event);
      gdk_event_free(event);
    });
  });
  g_source_remove(dog);
  EXPECT_EQ(code, 0);
  // Only the earlier window is reported as closed. The last one shows up through the exit hook
  // instead.
  EXPECT_EQ(closed, std::vector<std::string>{"second"});
  EXPECT_EQ(labels_at_exit, std::vector<std::string>{"main"});
  EXPECT_TRUE(runtime.window_labels().empty());
}

TEST(GtkRuntimeWindows, GeometryIsReadAndAppliedAndMenuVisibilityFollows) {
  GtkRuntime runtime;
  const guint dog = watchdog(runtime);
  WindowDefinition definition = plain_window("main");
  definition.min_width = 200;
  definition.min_height = 150;
  std::optional<WindowGeometry> applied;
  runtime.run({}, [&] {
    ASSERT_TRUE(runtime.create_window(definition, blank_page()));
    ASSERT_TRUE(runtime.set_app_menu(default_menu("app")));
    EXPECT_EQ(runtime.is_menu_visible("main"), true);
    EXPECT_TRUE(runtime.set_menu_visible("main", false));
    EXPECT_EQ(runtime.is_menu_visible("main"), false);
    // An unknown label gives no value, which is different from a menu that is hidden.
    EXPECT_FALSE(runtime.is_menu_visible("nope").has_value());
    auto geometry = runtime.window_geometry("main");
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 400u);
    EXPECT_EQ(geometry->height, 300u);
    EXPECT_TRUE(geometry->decorated);
    // Starts from the current geometry, so only the size changes. Both sizes are above the minimum
    // of 200 by 150, which therefore does not alter the result.
    WindowGeometry wanted = *geometry;
    wanted.width = 520;
    wanted.height = 410;
    ASSERT_TRUE(runtime.apply_window_geometry("main", wanted));
    EXPECT_TRUE(runtime.set_title("main", "Renamed"));
    EXPECT_STREQ(gtk_window_get_title(runtime.native_window("main")), "Renamed");
    // The resize is carried out by the display server; read it back a moment later.
    struct Check {
      GtkRuntime* runtime;
      std::optional<WindowGeometry>* applied;
    };
    // Static because the timer fires after the start callback has returned and its locals are
    // gone. The two addresses in it belong to the test body, which is still inside run() at that
    // time.
    static Check check;
    check = {&runtime, &applied};
    g_timeout_add(
        700,
        [](gpointer data) -> gboolean {
          auto* c = static_cast<Check*>(data);
          // If the window cannot be read the result stays empty, and the check after the run
          // reports it.
          if (auto now = c->runtime->window_geometry("main")) *c->applied = *now;
          c->runtime->request_exit(0);
          return G_SOURCE_REMOVE;
        },
        &check);
  });
  g_source_remove(dog);
  ASSERT_TRUE(applied.has_value());
  EXPECT_EQ(applied->width, 520u);
  EXPECT_EQ(applied->height, 410u);
}

TEST(GtkRuntimeMenus, ItemsReportToTheListenerChecksFollowAndQuitEndsTheLoop) {
  GtkRuntime runtime;
  std::vector<std::pair<std::string, std::string>> events;
  RuntimeCallbacks callbacks;
  callbacks.on_menu_event = [&](const std::string& label, const MenuEvent& event) {
    events.emplace_back(label, event.id);
  };
  // The extra submenu goes after the default ones, so the File menu stays first, where the search
  // for Quit expects it.
  Menu menu = default_menu("app");
  menu.entries.push_back(
      MenuEntry::submenu("Tools", {MenuEntry::item("reload", "Reload", "CmdOrCtrl+R"),
                                   MenuEntry::check("show-bar", "Show Menu Bar", true)}));
  const guint dog = watchdog(runtime);
  const int code = runtime.run(std::move(callbacks), [&] {
    ASSERT_TRUE(runtime.create_window(plain_window("main"), blank_page()));
    ASSERT_TRUE(runtime.create_window(plain_window("other"), blank_page()));
    ASSERT_TRUE(runtime.set_app_menu(menu));
    EXPECT_TRUE(runtime.activate_menu_item("main", "reload"));
    // Both windows show the same menu, so the event has to name the window in which the item was
    // activated.
    EXPECT_TRUE(runtime.activate_menu_item("other", "show-bar"));
    EXPECT_FALSE(runtime.activate_menu_item("main", "missing"));
    EXPECT_FALSE(runtime.set_menu_item_checked("missing", true));
    EXPECT_FALSE(runtime.set_menu_item_enabled("missing", false));
    EXPECT_TRUE(runtime.set_menu_item_enabled("reload", false));
    // Setting a check from code must not count as a choice by the user: the expected list holds
    // just the two activations.
    EXPECT_TRUE(runtime.set_menu_item_checked("show-bar", true));
    // The default menu's Quit item ends the loop at once.
    runtime.post_to_ui([&] {
      // The bar is found by its type among the children of the window's container, so its position
      // there does not matter.
      GtkWidget* bar = nullptr;
      GList* children = gtk_container_get_children(
          GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(runtime.native_window("main")))));
      for (GList* child = children; child != nullptr; child = child->next) {
        if (GTK_IS_MENU_BAR(child->data)) bar = GTK_WIDGET(child->data);
      }
      g_list_free(children);
      ASSERT_NE(bar, nullptr);
      GList* tops = gtk_container_get_children(GTK_CONTAINER(bar));
      GtkWidget* file_menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(tops->data));
      // Frees the list cells only. The widgets belong to the menu, so the submenu taken from the
      // list stays valid.
      g_list_free(tops);
      GList* items = gtk_container_get_children(GTK_CONTAINER(file_menu));
      GtkWidget* quit = GTK_WIDGET(g_list_last(items)->data);
      g_list_free(items);
      EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(quit)), "Quit app");
      gtk_menu_item_activate(GTK_MENU_ITEM(quit));
    });
    // This task is already queued when Quit is activated. If Quit did not end the loop at once,
    // the code would be 5 and not 0.
    runtime.post_to_ui([&] { runtime.request_exit(5); });  // must not be reached first
  });
  g_source_remove(dog);
  EXPECT_EQ(code, 0);
  const std::vector<std::pair<std::string, std::string>> expected{{"main", "reload"},
                                                                  {"other", "show-bar"}};
  EXPECT_EQ(events, expected);
}

// Pixels that differ in every channel and position, so a swapped channel or row shows.
std::vector<std::uint8_t> patterned_pixels(std::uint32_t side) {
  // Four bytes for each pixel: a side of 32 gives 4096 bytes, 128 in each row.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * side * 4);
  // The second term adds the row number for a side of 32. Without it rows would repeat in pairs:
  // byte 256 would be 256 * 7, which wraps to 0 like byte 0, but with the added 2 it differs.
  for (std::size_t i = 0; i < rgba.size(); ++i)
    rgba[i] = static_cast<std::uint8_t>(i * 7 + i / 128);
  return rgba;
}

TEST(GtkRuntimeWindows, EveryWindowShowsTheGivenIconAndAMalformedOneIsIgnored) {
  const std::vector<std::uint8_t> pixels = patterned_pixels(32);
  struct Case {
    const char* name;
    RgbaImage icon;
    bool shown;
  };
  // An icon of 32 by 32 needs exactly 4096 bytes, so 4095 make it malformed. The images only refer
  // to the pixel vector, which has to outlive their use.
  const Case cases[] = {
      {"32 x 32", RgbaImage{pixels, 32, 32}, true},
      {"a byte short", RgbaImage{std::span(pixels).first(pixels.size() - 1), 32, 32}, false},
      {"no pixels", RgbaImage{{}, 0, 0}, false},
  };
  for (const Case& c : cases) {
    GtkRuntime runtime;
    // Set before any window exists; windows created later have to pick it up, the second as well
    // as the first.
    runtime.set_window_icon(c.icon);
    const guint dog = watchdog(runtime);
    runtime.run({}, [&] {
      for (const char* label : {"main", "second"}) {
        ASSERT_TRUE(runtime.create_window(plain_window(label), blank_page())) << c.name;
        GdkPixbuf* icon = gtk_window_get_icon(runtime.native_window(label));
        ASSERT_EQ(icon != nullptr, c.shown) << c.name << " " << label;
        if (icon == nullptr) continue;
        ASSERT_EQ(gdk_pixbuf_get_width(icon), 32) << label;
        ASSERT_EQ(gdk_pixbuf_get_height(icon), 32) << label;
        ASSERT_TRUE(gdk_pixbuf_get_has_alpha(icon)) << label;
        ASSERT_EQ(gdk_pixbuf_get_n_channels(icon), 4) << label;
        // A pixbuf may pad its rows, so its row length can be more than the 128 bytes of the
        // source. The rows are compared one by one, each side with its own step.
        const int stride = gdk_pixbuf_get_rowstride(icon);
        const guchar* data = gdk_pixbuf_read_pixels(icon);
        for (int row = 0; row < 32; ++row) {
          EXPECT_TRUE(std::equal(pixels.begin() + row * 128, pixels.begin() + (row + 1) * 128,
                                 data + row * stride))
              << label << " row " << row;
        }
      }
      runtime.request_exit(0);
    });
    g_source_remove(dog);
  }
}

// The shown toplevel windows of one type.
template <typename Check>
std::vector<GtkWindow*> toplevels_where(Check check) {
  std::vector<GtkWindow*> found;
  // The caller owns the list but not the windows in it, so freeing the cells at the end is enough.
  GList* all = gtk_window_list_toplevels();
  for (GList* item = all; item != nullptr; item = item->next) {
    if (check(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found.push_back(GTK_WINDOW(item->data));
    }
  }
  g_list_free(all);
  return found;
}

// The item titled `text` in the submenu titled `submenu` of a window's menu bar.
GtkMenuItem* menu_bar_item(GtkWindow* window, const char* submenu, const char* text) {
  // Stays null when the bar, the submenu or the item is not there. The two outer loops stop at the
  // first find; the inner one runs to its end, so of two items with the same text the last is
  // returned.
  GtkMenuItem* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(window))));
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
    if (!GTK_IS_MENU_BAR(child->data)) continue;
    GList* tops = gtk_container_get_children(GTK_CONTAINER(child->data));
    for (GList* top = tops; top != nullptr && found == nullptr; top = top->next) {
      // Titles are compared whole, and g_strcmp0 also accepts a null label.
      if (g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(top->data)), submenu) != 0) continue;
      GList* items = gtk_container_get_children(
          GTK_CONTAINER(gtk_menu_item_get_submenu(GTK_MENU_ITEM(top->data))));
      for (GList* item = items; item != nullptr; item = item->next) {
        if (GTK_IS_MENU_ITEM(item->data) &&
            g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(item->data)), text) == 0) {
          found = GTK_MENU_ITEM(item->data);
        }
      }
      g_list_free(items);
    }
    g_list_free(tops);
  }
  g_list_free(children);
  return found;
}

TEST(GtkRuntimeDialogs, AboutShowsTheApplicationsNameVersionAndLogoAndHoldsNoWindow) {
  const std::vector<std::uint8_t> pixels = patterned_pixels(32);
  GtkRuntime runtime;
  // The logo only refers to the pixels, so they are declared before the runtime and outlive it.
  runtime.set_about_info(AboutInfo{"kivo-desktop", "0.1.0", RgbaImage{pixels, 32, 32}});
  const guint dog = watchdog(runtime);
  bool loop_went_on = false;
  const int code = runtime.run({}, [&] {
    WindowDefinition main = plain_window("main");
    main.title = "KIVO";
    ASSERT_TRUE(runtime.create_window(main, blank_page()));
    ASSERT_TRUE(runtime.set_app_menu(default_menu("kivo-desktop")));
    GtkMenuItem* about = menu_bar_item(runtime.native_window("main"), "Help", "About kivo-desktop");
    ASSERT_NE(about, nullptr);
    // Has to return with the box still open. If it waited for the box to close, the task posted
    // next would not be queued and the watchdog would end the run.
    gtk_menu_item_activate(about);
    // The box is open and the loop runs on: no nested loop holds the program.
    runtime.post_to_ui([&] {
      loop_went_on = true;
      const auto boxes = toplevels_where([](gpointer w) { return GTK_IS_ABOUT_DIALOG(w); });
      // The name, version and logo are read from GTK's own about dialog, and the check further
      // down makes sure that no message box was opened for them too.
      ASSERT_EQ(boxes.size(), 1u);
      GtkAboutDialog* box = GTK_ABOUT_DIALOG(boxes[0]);
      EXPECT_STREQ(gtk_about_dialog_get_program_name(box), "kivo-desktop");
      EXPECT_STREQ(gtk_about_dialog_get_version(box), "0.1.0");
      GdkPixbuf* logo = gtk_about_dialog_get_logo(box);
      ASSERT_NE(logo, nullptr);
      EXPECT_EQ(gdk_pixbuf_get_width(logo), 32);
      EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(box)));
      EXPECT_TRUE(toplevels_where([](gpointer w) { return GTK_IS_MESSAGE_DIALOG(w); }).empty());
      // The same response GTK gives when the user closes the box, sent before the exit so that it
      // is not left open.
      gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT);
      runtime.request_exit(0);
    });
  });
  g_source_remove(dog);
  EXPECT_EQ(code, 0);
  // Shows that the posted checks really ran; if they had been skipped, their expectations could
  // not have failed.
  EXPECT_TRUE(loop_went_on);
}

// The pack installation's question: no owner window and not modal, so the windows stay usable
// while it waits for the answer.
TEST(GtkRuntimeDialogs, AnOpenedMessageBoxHasNoOwnerAndIsNotModal) {
  GtkRuntime runtime;
  const guint dog = watchdog(runtime);
  // Empty until the callback runs, so a missing answer cannot be taken for a No.
  std::optional<bool> answer;
  const int code = runtime.run({}, [&] {
    ASSERT_TRUE(runtime.create_window(plain_window("main"), blank_page()));
    MessageBoxOptions options;
    options.title = "Install local services?";
    options.text = "Continue?";
    options.level = MessageLevel::Warning;
    options.buttons = MessageButtons::YesNo;
    // The answer comes through the callback, because opening the box returns at once. The exit
    // request sits in there too, so the loop ends with 0 only when the answer arrives.
    runtime.open_message_box(options, [&](bool yes) {
      answer = yes;
      runtime.request_exit(0);
    });
    runtime.post_to_ui([&] {
      const auto boxes = toplevels_where([](gpointer w) { return GTK_IS_MESSAGE_DIALOG(w); });
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(gtk_window_get_transient_for(boxes[0]), nullptr);
      EXPECT_FALSE(gtk_window_get_modal(boxes[0]));
      // The main window still takes input while the question is open.
      EXPECT_TRUE(gtk_widget_is_sensitive(GTK_WIDGET(runtime.native_window("main"))));
      // Stands for the user's click on Yes.
      gtk_dialog_response(GTK_DIALOG(boxes[0]), GTK_RESPONSE_YES);
    });
  });
  g_source_remove(dog);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(answer, std::optional<bool>(true));
}

TEST(GtkRuntimeTray, CreatingATrayWithoutAStatusHostDoesNotFail) {
  GtkRuntime runtime;
  const guint dog = watchdog(runtime);
  // A default std::expected<void> counts as success, so the second one can only fail the way the
  // test wants if the call really returned an error.
  std::expected<void, std::string> first;
  std::expected<void, std::string> again;
  runtime.run({}, [&] {
    TrayIcon icon;
    icon.id = "main-tray";
    icon.tooltip = "Kivo";
    // 16 * 16 * 4 gives the 1024 bytes that the size asks for. This image type owns its pixels, so
    // the temporary vector is enough.
    icon.icon = OwnedRgbaImage{std::vector<std::uint8_t>(16 * 16 * 4, 0x80), 16, 16};
    icon.menu = Menu{{MenuEntry::item("show", "Show"), MenuEntry::check("flag", "Flag", false)}};
    first = runtime.create_tray(
        icon, [](const MenuEvent&) {}, [](const TrayIconEvent&) {});
    // The same id a second time has to be refused, even though no status host is there to show the
    // first.
    again = runtime.create_tray(
        icon, [](const MenuEvent&) {}, [](const TrayIconEvent&) {});
    // The item is found by its id alone. The test creates no window, so it can only be the one in
    // the tray's menu.
    EXPECT_TRUE(runtime.set_menu_item_checked("flag", true));
    runtime.request_exit(0);
  });
  g_source_remove(dog);
  EXPECT_TRUE(first.has_value()) << first.error();
  EXPECT_FALSE(again.has_value());
}

TEST(GtkRuntimeTray, TheIndicatorWaitsUntilTheFirstPageHasLoaded) {
  struct Watch {
    // A limit the load never reaches, however busy the machine.
    GtkRuntime runtime{std::chrono::seconds(100)};
    bool loaded = false;
    // Starts as true, the failing value, so the test passes only if the state was really read.
    bool shown_at_once = true;
    bool shown_before_load = false;
    bool shown = false;
  } watch;
  const guint dog = watchdog(watch.runtime);
  guint poll = 0;
  watch.runtime.run({}, [&] {
    auto page = blank_page();
    page.on_load = [&](webview::LoadPhase phase, const std::string&) {
      // The load has several phases, and only the finished one counts as loaded.
      if (phase == webview::LoadPhase::Finished) watch.loaded = true;
    };
    ASSERT_TRUE(watch.runtime.create_window(plain_window("main"), std::move(page)));
    TrayIcon icon;
    icon.id = "main-tray";
    ASSERT_TRUE(watch.runtime.create_tray(
        icon, [](const MenuEvent&) {}, [](const TrayIconEvent&) {}));
    // Read in the same callback that creates the tray, before the loop can deliver any load event.
    watch.shown_at_once = watch.runtime.tray_shown("main-tray");
    poll = g_timeout_add(
        5,
        [](gpointer data) -> gboolean {
          auto* w = static_cast<Watch*>(data);
          if (!w->runtime.tray_shown("main-tray")) return G_SOURCE_CONTINUE;
          // Taken at the first poll that sees the indicator. The limit of 100 seconds lies beyond
          // the watchdog's 30, so only the page load can have brought it up in time.
          w->shown_before_load = !w->loaded;
          w->shown = true;
          w->runtime.request_exit(0);
          // Keeps the timer alive after the exit request, because it is removed by its id after
          // the run, and that id has to be valid still.
          return G_SOURCE_CONTINUE;
        },
        &watch);
  });
  g_source_remove(poll);
  g_source_remove(dog);
  EXPECT_FALSE(watch.shown_at_once);
  EXPECT_TRUE(watch.shown);
  EXPECT_FALSE(watch.shown_before_load);
}

TEST(GtkRuntimeTray, WithoutAPageTheIndicatorComesWhenTheLimitPasses) {
  struct Watch {
    GtkRuntime runtime{std::chrono::milliseconds(300)};
    // Taken before the tray is requested, so the measured time includes the whole wait.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::duration> shown_after;
  } watch;
  const guint dog = watchdog(watch.runtime);
  guint poll = 0;
  watch.runtime.run({}, [&] {
    TrayIcon icon;
    icon.id = "main-tray";
    // No window is created, so no page can finish loading and only the limit can bring up the
    // indicator.
    ASSERT_TRUE(watch.runtime.create_tray(
        icon, [](const MenuEvent&) {}, [](const TrayIconEvent&) {}));
    poll = g_timeout_add(
        5,
        [](gpointer data) -> gboolean {
          auto* w = static_cast<Watch*>(data);
          // The second condition keeps the first measurement if the timer fires again before the
          // loop has ended.
          if (!w->runtime.tray_shown("main-tray") || w->shown_after) return G_SOURCE_CONTINUE;
          w->shown_after = std::chrono::steady_clock::now() - w->start;
          w->runtime.request_exit(0);
          return G_SOURCE_CONTINUE;
        },
        &watch);
  });
  g_source_remove(poll);
  g_source_remove(dog);
  ASSERT_TRUE(watch.shown_after);
  // Only the lower bound is checked. A busy machine may show the indicator later, and the watchdog
  // covers the case where it never comes.
  EXPECT_GE(*watch.shown_after, std::chrono::milliseconds(300));
}

}  // namespace
}  // namespace hostkit::gtk
