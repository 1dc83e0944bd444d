// The loop, windows and their web views of the Win32 runtime.
#include <gmock/gmock.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "tests/windows/win32_runtime/runtime_fixture.h"
#include "webview/webview2/util.h"

namespace hostkit::win32::testing {
namespace {

using ::testing::ElementsAre;
using webview::webview2::testing::fake;

// Runs the Win32 runtime's loop on the test's own thread with real windows and a fake web view
// engine, then compares what the system and the engine's call log show. A typical test passes
// `run` a lambda that opens windows, acts on them and requests exit; `run` then returns the exit
// code. State written by hooks, posted tasks or other threads lives outside that lambda and is
// compared after the loop has ended. Expected sizes are logical values scaled by the window's DPI
// and rounded to the nearest pixel: 50 at 144 DPI gives 75.
int pixels(double logical, HWND window) {
  return static_cast<int>(logical * webview::webview2::window_dpi(window) / 96.0 + 0.5);
}

// Top-level windows of this thread with the class name; other test programs share the desktop.
int own_windows_of_class(const wchar_t* class_name) {
  struct Search {
    const wchar_t* class_name;
    int found = 0;
  } search{class_name};
  // Just this thread's top-level windows are visited, so child windows such as a web view's
  // container are not counted. The search record travels through the callback's data argument.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (std::wstring_view(name) == search->class_name) ++search->found;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST_F(Win32RuntimeTest, WindowOpensWithItsTitleAndSizeAndItsWebViewStartsAtTheAddress) {
  HWND window = nullptr;
  const int code = run([&] {
    WindowDefinition definition = window_definition("main", 640, 480);
    definition.title = "Kivo \u00e9t\u00e9";
    window = open_window(definition, "http://hostkit.localhost/index.html");
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(window_text(window), L"Kivo \u00e9t\u00e9");
    const SIZE size = client_size(window);
    // The definition's size means the client area in logical units, so frame and title bar come on
    // top of it.
    EXPECT_EQ(size.cx, pixels(640, window));
    EXPECT_EQ(size.cy, pixels(480, window));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(own_windows_of_class(L"HostkitWindow"), 1);
    // The web view's container fills the window's client area.
    HWND container = FindWindowExW(window, nullptr, L"WEBHOST_WEBVIEW", nullptr);
    // A failing ASSERT inside the lambda leaves just the lambda. The checks after `run` still take
    // place.
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(client_size(container).cx, size.cx);
    EXPECT_EQ(client_size(container).cy, size.cy);
    EXPECT_TRUE(called("WebView.Navigate(http://hostkit.localhost/index.html)"));
    EXPECT_THAT(runtime->window_labels(), ElementsAre("main"));
    // The first address came with the window's creation. This one shows that an open web view can
    // be sent elsewhere.
    auto url = runtime->navigate("main", "http://hostkit.localhost/other.html");
    EXPECT_TRUE(url.has_value());
    EXPECT_TRUE(called("WebView.Navigate(http://hostkit.localhost/other.html)"));
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(IsWindow(window));  // every window goes with the loop
}

TEST_F(Win32RuntimeTest, DefinitionShapesTheFrame) {
  // Bits in `style_on` and `ex_style_on` must all be set, and those in `style_off` must all be
  // clear. Styles that a case does not list are not checked.
  struct Case {
    const char* name;
    std::function<void(WindowDefinition&)> change;
    LONG_PTR style_on;
    LONG_PTR style_off;
    LONG_PTR ex_style_on;
  };
  const Case cases[] = {
      {"default", [](WindowDefinition&) {}, WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZEBOX, 0, 0},
      {"fixed size", [](WindowDefinition& d) { d.resizable = false; }, WS_CAPTION,
       WS_THICKFRAME | WS_MAXIMIZEBOX, 0},
      {"no decorations", [](WindowDefinition& d) { d.decorations = false; }, WS_POPUP, WS_CAPTION,
       0},
      {"on top, no task bar",
       [](WindowDefinition& d) {
         d.always_on_top = true;
         d.skip_taskbar = true;
       },
       WS_CAPTION, 0, WS_EX_TOPMOST | WS_EX_TOOLWINDOW},
      {"hidden", [](WindowDefinition& d) { d.visible = false; }, WS_CAPTION, WS_VISIBLE, 0},
  };
  const int code = run([&] {
    int n = 0;
    for (const Case& c : cases) {
      // Labels run from w0 upwards because all the windows stay open together and a label can be
      // used just once.
      WindowDefinition definition = window_definition("w" + std::to_string(n++));
      c.change(definition);
      HWND window = open_window(definition);
      ASSERT_NE(window, nullptr) << c.name;
      const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
      const LONG_PTR ex_style = GetWindowLongPtrW(window, GWL_EXSTYLE);
      // The masked value is compared with the whole mask, since WS_CAPTION consists of two bits
      // and a test for non-zero would accept one of them.
      EXPECT_EQ(style & c.style_on, c.style_on) << c.name;
      EXPECT_EQ(style & c.style_off, 0) << c.name;
      EXPECT_EQ(ex_style & c.ex_style_on, c.ex_style_on) << c.name;
    }
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST_F(Win32RuntimeTest, MinimumSizeLimitsTheOuterFrame) {
  const int code = run([&] {
    WindowDefinition definition = window_definition("main");
    definition.min_width = 400;
    definition.min_height = 300;
    HWND window = open_window(definition);
    ASSERT_NE(window, nullptr);
    // The structure starts at zero, so the minimum read below can come only from the window's
    // answer to the message.
    MINMAXINFO limits{};
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    // The minimum is given for the client area in logical units, while the system wants the outer
    // frame in pixels. At 144 DPI, 400 becomes 600 before the frame for the window's actual styles
    // is added.
    RECT frame{0, 0, pixels(400, window), pixels(300, window)};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    EXPECT_EQ(limits.ptMinTrackSize.x, frame.right - frame.left);
    EXPECT_EQ(limits.ptMinTrackSize.y, frame.bottom - frame.top);
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST_F(Win32RuntimeTest, TasksFromOtherThreadsRunOnTheLoopThreadInOrder) {
  const DWORD loop_thread = GetCurrentThreadId();
  std::vector<int> order;
  std::vector<DWORD> threads;
  // This starts with the wrong answer, so the worker has to have asked for the check to pass.
  bool worker_saw_ui_thread = true;
  // Posted before the loop exists: it runs once the loop does.
  runtime->post_to_ui([&] {
    // -1 marks the task posted before the loop started, which has to come out ahead of the
    // worker's tasks numbered from 0.
    order.push_back(-1);
    threads.push_back(GetCurrentThreadId());
  });
  std::thread worker;
  const int code = run([&] {
    worker = std::thread([&] {
      worker_saw_ui_thread = runtime->is_ui_thread();
      for (int i = 0; i < 200; ++i) {
        // `i` is copied, because the loop variable has moved on by the time the task runs. The
        // vectors need no lock as long as the tasks run on the loop thread, which is checked
        // below.
        runtime->post_to_ui([&, i] {
          order.push_back(i);
          threads.push_back(GetCurrentThreadId());
        });
      }
      // Exit is posted as a task behind the 200 others. A direct request could end the loop while
      // some of them still wait.
      runtime->post_to_ui([&] { runtime->request_exit(7); });
    });
  });
  worker.join();
  EXPECT_EQ(code, 7);
  EXPECT_FALSE(worker_saw_ui_thread);
  // One early task and 200 from the worker make 201. The early one sits at index 0 with value -1,
  // so index 1 holds 0 and the value is always the index less one.
  ASSERT_EQ(order.size(), 201u);
  for (std::size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(order[i], static_cast<int>(i) - 1);
  for (DWORD thread : threads)
    EXPECT_EQ(thread, loop_thread);
}

// Records that a window message got through.
LRESULT CALLBACK message_recorder(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                  DWORD_PTR data) {
  // The data argument is the address of the test's flag, which must outlive the window. The
  // message is noted and still passed on, so the window behaves as before.
  if (message == WM_APP + 7) *reinterpret_cast<bool*>(data) = true;
  return DefSubclassProc(window, message, wparam, lparam);
}

TEST_F(Win32RuntimeTest, TaskThatPostsItselfDoesNotHoldUpWindowMessages) {
  bool message_seen = false;
  int reposts = 0;
  // The function posts a call to itself, so one task is waiting whenever another finishes. The
  // limit of 10000 ends the test when the window message never gets its turn.
  std::function<void()> again = [&] {
    if (message_seen || reposts == 10000) {
      runtime->request_exit(0);
      return;
    }
    ++reposts;
    runtime->post_to_ui([&] { again(); });
  };
  const int code = run([&] {
    HWND window = open_window(window_definition("main"));
    SetWindowSubclass(window, message_recorder, 1, reinterpret_cast<DWORD_PTR>(&message_seen));
    runtime->post_to_ui([&] { again(); });
    // The message is posted after the first task, so the loop already has a task to run when it
    // arrives.
    PostMessageW(window, WM_APP + 7, 0, 0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(message_seen);
  // Fewer than 10 reposts means that the loop looks at window messages between tasks and does not
  // empty the task queue first.
  EXPECT_LT(reposts, 10);
}

TEST_F(Win32RuntimeTest, ExitRequestsEndTheLoopWithTheirCode) {
  struct Case {
    const char* name;
    std::function<void(Win32Runtime&)> request;
    int code;
  };
  const Case cases[] = {
      {"before the loop waits", [](Win32Runtime& r) { r.request_exit(3); }, 3},
      {"from a worker", [](Win32Runtime& r) { std::thread([&r] { r.request_exit(5); }).detach(); },
       5},
      {"quit message", [](Win32Runtime&) { PostQuitMessage(9); }, 9},
      {"the first request wins",
       [](Win32Runtime& r) {
         r.request_exit(4);
         r.request_exit(6);
       },
       4},
  };
  for (const Case& c : cases) {
    // A runtime whose loop has ended is not used again; each case gets a new one, and `c.request`
    // acts on that.
    runtime = std::make_unique<Win32Runtime>();
    bool exited = false;
    RuntimeCallbacks callbacks;
    callbacks.on_exit = [&] { exited = true; };
    EXPECT_EQ(run([&] { c.request(*runtime); }, std::move(callbacks)), c.code) << c.name;
    // The exit hook has to run on each of these ways out, including a plain quit message that does
    // not pass through `request_exit`.
    EXPECT_TRUE(exited) << c.name;
  }
}

TEST_F(Win32RuntimeTest, ClosingWindowsRunsTheHooksAndTheLastEndsTheLoopWithZero) {
  // A question mark in an event records a wrong state: a window already gone while closing, or
  // still there once closed. The expected list has none, so one comparison checks both order and
  // state.
  std::vector<std::string> events;
  HWND first = nullptr;
  HWND second = nullptr;
  RuntimeCallbacks callbacks;
  callbacks.on_window_closing = [&](const std::string& label) {
    // The window can still be read while the hooks run.
    events.push_back("closing " + label + (IsWindow(runtime->native_window(label)) ? "" : "?"));
  };
  callbacks.on_window_closed = [&](const std::string& label) {
    events.push_back("closed " + label + (IsWindow(first) ? "?" : ""));
    // The user then closes the last window.
    PostMessageW(second, WM_CLOSE, 0, 0);
  };
  // This hook runs while the last window is still open and listed. That window gets no closing or
  // closed event of its own, which is why the list ends after three entries.
  callbacks.on_exit = [&] {
    events.push_back("exit with " + std::to_string(runtime->window_labels().size()) +
                     (IsWindow(second) ? " window" : " none"));
  };
  const int code = run(
      [&] {
        first = open_window(window_definition("first"));
        second = open_window(window_definition("second"));
        PostMessageW(first, WM_CLOSE, 0, 0);
      },
      std::move(callbacks));
  EXPECT_EQ(code, 0);
  EXPECT_THAT(events, ElementsAre("closing first", "closed first", "exit with 1 window"));
  EXPECT_FALSE(IsWindow(second));
  // Both web views are closed, the first by its window and the last with the loop.
  EXPECT_EQ(calls_of("Controller.Close").size(), 2u);
  EXPECT_TRUE(runtime->window_labels().empty());
}

TEST_F(Win32RuntimeTest, OperationsOnAnUnknownWindowFail) {
  const int code = run([&] {
    // The error names the label asked for, so a caller can tell which window was missing.
    EXPECT_EQ(runtime->close_window("none").error(), "window not found: none");
    EXPECT_FALSE(runtime->navigate("none", "about:blank").has_value());
    EXPECT_FALSE(runtime->set_title("none", "x").has_value());
    EXPECT_FALSE(runtime->window_geometry("none").has_value());
    EXPECT_FALSE(runtime->start_dragging("none").has_value());
    open_window(window_definition("main"));
    // The label is taken, so the second creation is refused and the open window keeps it.
    EXPECT_FALSE(runtime->create_window(window_definition("main"), {}).has_value());
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST_F(Win32RuntimeTest, FailedWebViewLeavesNoWindow) {
  // The fake engine answers the request for a controller with an access error, so creation fails
  // at the web view.
  fake().set_creation("controller", FAKE_CREATE_COMPLETE, E_ACCESSDENIED, 0);
  const int code = run([&] {
    auto created = runtime->create_window(window_definition("main"), {});
    ASSERT_FALSE(created.has_value());
    EXPECT_THAT(created.error(), ::testing::StartsWith("failed to create the web view of window"));
    // The failure has to be undone completely, both in the runtime's list of labels and among the
    // system's windows.
    EXPECT_TRUE(runtime->window_labels().empty());
    EXPECT_EQ(own_windows_of_class(L"HostkitWindow"), 0);
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST_F(Win32RuntimeTest, TitleScriptAndAddressReachTheWindowAndItsWebView) {
  const int code = run([&] {
    HWND window = open_window(window_definition("main"));
    ASSERT_TRUE(runtime->set_title("main", "Neuer Titel").has_value());
    EXPECT_EQ(window_text(window), L"Neuer Titel");
    ASSERT_TRUE(runtime->eval_script("main", "window.x = 1").has_value());
    EXPECT_TRUE(called("WebView.ExecuteScript(window.x = 1)"));
    // The address is set in the fake engine, not by navigating, so the answer shows that the
    // runtime asks the web view and does not repeat an address it remembers.
    fake().set_source(L"http://hostkit.localhost/page.html");
    EXPECT_EQ(runtime->current_url("main").value_or(""), "http://hostkit.localhost/page.html");
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST_F(Win32RuntimeTest, GeometryIsAppliedAndReadBack) {
  const int code = run([&] {
    HWND window = open_window(window_definition("main"));
    WindowGeometry wanted;
    wanted.x = 120;
    wanted.y = 90;
    wanted.width = 500;
    wanted.height = 360;
    // Geometry is in physical pixels, unlike a definition. That is why the client size below is
    // compared with 500 and 360 directly, without scaling.
    ASSERT_TRUE(runtime->apply_window_geometry("main", wanted).has_value());
    auto read = runtime->window_geometry("main");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->x, 120);
    EXPECT_EQ(read->y, 90);
    EXPECT_EQ(read->width, 500u);
    EXPECT_EQ(read->height, 360u);
    EXPECT_FALSE(read->maximized);
    EXPECT_TRUE(read->visible);
    EXPECT_EQ(client_size(window).cx, 500);
    EXPECT_EQ(client_size(window).cy, 360);

    // A maximized window still reports the frame it returns to.
    wanted.maximized = true;
    ASSERT_TRUE(runtime->apply_window_geometry("main", wanted).has_value());
    read = runtime->window_geometry("main");
    EXPECT_TRUE(IsZoomed(window));
    EXPECT_TRUE(read->maximized);
    // The maximized window is far larger on a usual screen. Reporting 500 keeps the size to go
    // back to from being lost when the geometry is saved and applied again.
    EXPECT_EQ(read->width, 500u);
    EXPECT_EQ(read->x, 120);

    // Two changes go into one call, leaving the maximized state and hiding. The window must end up
    // hidden even though restoring a window normally shows it.
    wanted.maximized = false;
    wanted.visible = false;
    ASSERT_TRUE(runtime->apply_window_geometry("main", wanted).has_value());
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_FALSE(runtime->window_geometry("main")->visible);
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

// Records the drag request instead of entering the system's move loop.
LRESULT CALLBACK drag_recorder(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                               DWORD_PTR data) {
  // The message's first parameter says which part of the frame was hit. Passing it on would start
  // the system's move loop, which runs until the mouse button is released and would hold up the
  // test.
  if (message == WM_NCLBUTTONDOWN) {
    *reinterpret_cast<WPARAM*>(data) = wparam;
    return 0;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

TEST_F(Win32RuntimeTest, DraggingHandsThePointerToTheCaption) {
  WPARAM hit = 0;
  const int code = run([&] {
    HWND window = open_window(window_definition("main"));
    SetWindowSubclass(window, drag_recorder, 1, reinterpret_cast<DWORD_PTR>(&hit));
    ASSERT_TRUE(runtime->start_dragging("main").has_value());
    // The request is carried out by the loop, after the caller has its answer.
    EXPECT_EQ(hit, 0u);
    // Exit goes through the task queue, so the loop gets to handle the drag request before it
    // ends.
    runtime->post_to_ui([&] { runtime->request_exit(0); });
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(hit, static_cast<WPARAM>(HTCAPTION));
}

TEST_F(Win32RuntimeTest, PositionIsLogicalAndCenteringUsesTheWorkArea) {
  const int code = run([&] {
    WindowDefinition placed = window_definition("placed", 300, 200);
    placed.position = LogicalPosition{50, 60};
    HWND window = open_window(placed);
    RECT frame{};
    GetWindowRect(window, &frame);
    // The requested position is scaled like a size: at 144 DPI, 50 and 60 become 75 and 90.
    EXPECT_EQ(frame.left, pixels(50, window));
    EXPECT_EQ(frame.top, pixels(60, window));

    WindowDefinition centered = window_definition("centered", 300, 200);
    centered.center = true;
    window = open_window(centered);
    GetWindowRect(window, &frame);
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size field has been filled in.
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
    const RECT& work = info.rcWork;
    // Centred means equal free space on both sides. An odd remainder cannot be halved, so 501
    // spare pixels split into 250 and 251, and a difference of 1 is allowed.
    EXPECT_LE(std::abs((frame.left - work.left) - (work.right - frame.right)), 1);
    EXPECT_LE(std::abs((frame.top - work.top) - (work.bottom - frame.bottom)), 1);
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST_F(Win32RuntimeTest, VisibilityAndStateFollowTheirRequests) {
  struct Step {
    const char* name;
    std::function<void(Win32Runtime&, HWND)> act;
    bool visible;
    bool minimized;
  };
  // The steps share one window and start from the state the previous one left, so their order
  // matters. A minimized window still counts as visible to the system, which is why that step
  // expects both flags. The last step shows that focusing a hidden window also shows it.
  const Step steps[] = {
      {"hide", [](Win32Runtime& r, HWND) { (void)r.hide_window("main"); }, false, false},
      {"show", [](Win32Runtime& r, HWND) { (void)r.show_window("main"); }, true, false},
      {"minimized by the user", [](Win32Runtime&, HWND w) { ShowWindow(w, SW_MINIMIZE); }, true,
       true},
      {"unminimize", [](Win32Runtime& r, HWND) { (void)r.unminimize_window("main"); }, true, false},
      {"hidden, then focused",
       [](Win32Runtime& r, HWND) {
         (void)r.hide_window("main");
         (void)r.focus_window("main");
       },
       true, false},
  };
  const int code = run([&] {
    HWND window = open_window(window_definition("main"));
    for (const Step& step : steps) {
      step.act(*runtime, window);
      EXPECT_EQ(IsWindowVisible(window) != FALSE, step.visible) << step.name;
      EXPECT_EQ(IsIconic(window) != FALSE, step.minimized) << step.name;
      // The runtime's own report is compared with the same expectation as the system's, so the two
      // cannot drift apart.
      auto geometry = runtime->window_geometry("main");
      ASSERT_TRUE(geometry.has_value());
      EXPECT_EQ(geometry->visible, step.visible) << step.name;
      EXPECT_EQ(geometry->minimized, step.minimized) << step.name;
    }
    EXPECT_TRUE(called("Controller.MoveFocus("));  // focusing reaches the web view
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST_F(Win32RuntimeTest, PredefinedMenuItemsActOnTheirWindow) {
  Menu menu;
  // The order here fixes the positions used below, from 0 for Maximize to 5 for CloseWindow.
  menu.entries.push_back(
      MenuEntry::submenu("Window", {MenuEntry::predefined_item(PredefinedItem::Maximize),
                                    MenuEntry::predefined_item(PredefinedItem::Fullscreen),
                                    MenuEntry::predefined_item(PredefinedItem::Minimize),
                                    MenuEntry::predefined_item(PredefinedItem::Hide),
                                    MenuEntry::predefined_item(PredefinedItem::ShowAll),
                                    MenuEntry::predefined_item(PredefinedItem::CloseWindow)}));
  std::vector<std::string> closed;
  RuntimeCallbacks callbacks;
  callbacks.on_window_closed = [&](const std::string& label) { closed.push_back(label); };
  const int code = run(
      [&] {
        runtime->set_app_menu(menu);
        HWND window = open_window(window_definition("main"));
        HWND other = open_window(window_definition("other"));
        HMENU items = GetSubMenu(GetMenu(window), 0);
        auto choose = [&](int position) {
          // The item's command number is looked up by position and sent as a menu choice would be.
          // Sending returns after the window has handled it, so the state can be checked on the
          // next line.
          SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetMenuItemID(items, position), 0), 0);
        };
        choose(0);
        EXPECT_TRUE(IsZoomed(window));
        // The same item works as a switch: chosen again, it restores the window.
        choose(0);
        EXPECT_FALSE(IsZoomed(window));

        // The frame is kept to show that leaving full screen brings back the caption and exactly
        // the old rectangle.
        RECT before{};
        GetWindowRect(window, &before);
        choose(1);
        EXPECT_TRUE(runtime->window_geometry("main")->fullscreen);
        EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION, 0);
        choose(1);
        EXPECT_FALSE(runtime->window_geometry("main")->fullscreen);
        EXPECT_NE(GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION, 0);
        RECT after{};
        GetWindowRect(window, &after);
        EXPECT_TRUE(EqualRect(&before, &after));

        choose(2);
        EXPECT_TRUE(IsIconic(window));
        // The window is brought back first, so the hide and show steps start from an ordinary
        // visible window.
        ShowWindow(window, SW_RESTORE);
        choose(3);  // hides every window
        EXPECT_FALSE(IsWindowVisible(window));
        EXPECT_FALSE(IsWindowVisible(other));
        choose(4);
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_TRUE(IsWindowVisible(other));
        // The other window is still open, so closing this one does not end the loop, and the
        // remaining checks can run.
        choose(5);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_THAT(runtime->window_labels(), ElementsAre("other"));
        runtime->request_exit(0);
      },
      std::move(callbacks));
  EXPECT_EQ(code, 0);
  EXPECT_THAT(closed, ElementsAre("main"));
}

// The straight RGBA pixels of an icon's colour picture, rows from the top; empty when the
// icon has no 32-bit colour picture of that size.
std::vector<std::uint8_t> icon_rgba(HICON icon, int side) {
  ICONINFO info{};
  if (icon == nullptr || !GetIconInfo(icon, &info)) return {};
  // GetIconInfo creates two new bitmaps that the caller has to delete. Both go into owners at
  // once, so the early return below releases them too.
  UniqueBitmap color(info.hbmColor);
  UniqueBitmap mask(info.hbmMask);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(format.bmiHeader);
  format.bmiHeader.biWidth = side;
  // A negative height asks for rows from the top. With a positive one they would come from the
  // bottom, and the picture would compare upside down.
  format.bmiHeader.biHeight = -side;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(side) * side * 4);
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, color.get(), 0, side, bgra.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // The call answers the number of rows it copied. Fewer than asked for means there is no complete
  // picture to compare.
  if (rows != side) return {};
  // The system stores blue first. Swapping the first and third byte of each pixel gives the RGBA
  // order of the source image, and alpha stays in place.
  for (std::size_t i = 0; i < bgra.size(); i += 4)
    std::swap(bgra[i], bgra[i + 2]);
  return bgra;
}

TEST_F(Win32RuntimeTest, EveryWindowGetsTheWindowIconBigAndSmall) {
  std::vector<std::uint8_t> logo(32 * 32 * 4);
  // A row is 128 bytes, and multiples of 7 repeat after 256 bytes, so without more every second
  // row would be alike. Adding the row number `i / 128` makes all 32 rows differ, and a flipped or
  // shifted picture fails the comparison.
  for (std::size_t i = 0; i < logo.size(); ++i)
    logo[i] = static_cast<std::uint8_t>(i * 7 + i / 128);
  runtime->set_window_icon(RgbaImage{logo, 32, 32});
  const int code = run([&] {
    for (const char* label : {"main", "second"}) {
      HWND window = open_window(window_definition(label));
      ASSERT_NE(window, nullptr) << label;
      for (WPARAM kind : {ICON_BIG, ICON_SMALL}) {
        // The window keeps ownership of the icon it answers with, so the test does not destroy the
        // handle.
        auto icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, kind, 0));
        ASSERT_NE(icon, nullptr) << label << " kind " << kind;
        // Comparing at side 32 for both kinds means that the small icon also holds the full
        // picture and has not been scaled down.
        EXPECT_EQ(icon_rgba(icon, 32), logo) << label << " kind " << kind;
      }
    }
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST_F(Win32RuntimeTest, AMalformedWindowIconLeavesTheSystemIcon) {
  // A picture of 32 by 32 pixels needs 4096 bytes, and this one has 4095. Reading it by its stated
  // size would run past the end.
  std::vector<std::uint8_t> short_logo(32 * 32 * 4 - 1, 0x80);
  runtime->set_window_icon(RgbaImage{short_logo, 32, 32});
  const int code = run([&] {
    HWND window = open_window(window_definition("main"));
    ASSERT_NE(window, nullptr);
    // The answer is 0 when no icon was set on the window, and the system then draws its own.
    EXPECT_EQ(SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0);
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST_F(Win32RuntimeTest, SessionEndRunsTheExitHooksOnceBeforeItsMessageReturns) {
  int exits = 0;
  std::vector<std::string> labels_at_exit;
  bool dropped_task_ran = false;
  RuntimeCallbacks callbacks;
  callbacks.on_exit = [&] {
    ++exits;
    // The labels are read inside the hook, which shows that the windows are still listed at the
    // time an application would save its state.
    labels_at_exit = runtime->window_labels();
  };
  const int code = run(
      [&] {
        HWND main = open_window(window_definition("main"));
        HWND second = open_window(window_definition("second"));
        ASSERT_NE(main, nullptr);
        ASSERT_NE(second, nullptr);
        // The steps run as a posted task, so the loop is already running when the session messages
        // arrive.
        runtime->post_to_ui([&, main, second] {
          EXPECT_EQ(SendMessageW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
          // A session end that was called off changes nothing.
          SendMessageW(main, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
          EXPECT_EQ(exits, 0);
          // This task is queued before the session ends but has had no chance to run. Once the
          // exit hooks are done it must be dropped, as the last check confirms.
          runtime->post_to_ui([&] { dropped_task_ran = true; });
          // The process may be ended as soon as a window has answered.
          SendMessageW(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
          // The count is read directly after the send returns. Leaving the hook to a later turn of
          // the loop would still show 0 here.
          EXPECT_EQ(exits, 1);
          EXPECT_THAT(labels_at_exit, ElementsAre("main", "second"));
          // Every top-level window gets the message.
          SendMessageW(second, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
          EXPECT_EQ(exits, 1);
        });
      },
      std::move(callbacks));
  EXPECT_EQ(code, 0);  // the loop ended by itself, not by the test's time limit
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(dropped_task_ran);
}

TEST_F(Win32RuntimeTest, SessionEndSentFromAnotherThreadEndsTheWaitingLoop) {
  // The counter is atomic because the loop thread raises it while the sending thread reads it.
  // `exits_when_answered` is a plain number, since it is read after the join.
  std::atomic<int> exits{0};
  int exits_when_answered = -1;
  std::thread system;
  RuntimeCallbacks callbacks;
  callbacks.on_exit = [&] { ++exits; };
  const int code = run(
      [&] {
        HWND main = open_window(window_definition("main"));
        ASSERT_NE(main, nullptr);
        // The system sends the messages from a thread of its own while the loop waits.
        system = std::thread([&, main] {
          // A send to another thread's window waits until that thread handles the message, so the
          // loop has to wake up for it while it has nothing else to do.
          if (SendMessageW(main, WM_QUERYENDSESSION, 0, 0) != TRUE) return;
          SendMessageW(main, WM_ENDSESSION, TRUE, 0);
          // This is taken at the moment the answer arrives, so a value of 1 proves that the hook
          // ran before the answer and not shortly after.
          exits_when_answered = exits;
        });
      },
      std::move(callbacks));
  // The thread does not exist if opening the window failed, and joining it then would throw.
  if (system.joinable()) system.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(exits_when_answered, 1);
  EXPECT_EQ(exits.load(), 1);
}

}  // namespace
}  // namespace hostkit::win32::testing
