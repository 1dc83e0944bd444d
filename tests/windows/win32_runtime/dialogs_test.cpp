// Dialogs and the system opener of the Win32 runtime. The dialogs are answered as a user would:
// another thread finds the dialog window by its title and presses a button.
#include <gmock/gmock.h>

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "framework/runtime/win32/system_opener.h"
#include "tests/windows/win32_runtime/runtime_fixture.h"
#include "webview/webview2/com_ptr.h"

namespace hostkit::win32::testing {
namespace {

// Presses `button` on the first dialog titled `title` that shows up within the time limit, from
// a thread of its own; `pressed` tells whether it found one.
std::thread press_when_shown(std::wstring title, WORD button, std::atomic<bool>& pressed) {
  return std::thread([title = std::move(title), button, &pressed] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      if (HWND dialog = FindWindowW(L"#32770", title.c_str())) {
        pressed = PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0) != FALSE;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
}

TEST(MessageBoxTest, AnswerIsTheButtonPressed) {
  struct Case {
    MessageButtons buttons;
    WORD pressed;
    bool answer;
  };
  const Case cases[] = {
      {MessageButtons::YesNo, IDYES, true},   {MessageButtons::YesNo, IDNO, false},
      {MessageButtons::OkCancel, IDOK, true}, {MessageButtons::OkCancel, IDCANCEL, false},
      {MessageButtons::Ok, IDOK, true},
  };
  Win32Runtime runtime;
  int n = 0;
  for (const Case& c : cases) {
    MessageBoxOptions options;
    options.title = "Kivo question " + std::to_string(n++);
    options.text = "Start the service pack?";
    options.level = MessageLevel::Warning;
    options.buttons = c.buttons;
    std::atomic<bool> pressed = false;
    std::thread user =
        press_when_shown(webview::webview2::to_wide(options.title), c.pressed, pressed);
    // Shown without an owner, on the calling thread, which waits for the answer.
    const bool answer = runtime.show_message_box(options);
    user.join();
    ASSERT_TRUE(pressed) << options.title;
    EXPECT_EQ(answer, c.answer) << options.title;
  }
}

TEST_F(Win32RuntimeTest, CancelledFolderDialogAnswersNothingOnItsOwnThread) {
  const DWORD loop_thread = GetCurrentThreadId();
  std::atomic<bool> pressed = false;
  std::thread user = press_when_shown(L"Choose a project folder", IDCANCEL, pressed);
  bool answered = false;
  bool chose = true;
  DWORD answer_thread = 0;
  const int code = run([&] {
    open_window(window_definition("main"));
    FolderDialogOptions options;
    options.title = "Choose a project folder";
    options.parent_window = "main";
    runtime->pick_folder(options, [&](std::optional<FileLocation> choice) {
      chose = choice.has_value();
      answer_thread = GetCurrentThreadId();
      runtime->post_to_ui([&] {
        answered = true;
        runtime->request_exit(0);
      });
    });
  });
  user.join();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(answered);
  EXPECT_FALSE(chose);
  EXPECT_NE(answer_thread, loop_thread);
}

TEST(OpenerTest, TargetStaysOneArgument) {
  struct Case {
    const wchar_t* argument;
    const wchar_t* quoted;
  };
  const Case cases[] = {
      {L"https://chat.kivo.ai/", L"https://chat.kivo.ai/"},
      {L"C:\\Users\\me\\My Project", L"\"C:\\Users\\me\\My Project\""},
      {L"C:\\folder with space\\", L"\"C:\\folder with space\\\\\""},
      {L"a\" --evil \"b", L"\"a\\\" --evil \\\"b\""},
      {L"x\\\"y", L"\"x\\\\\\\"y\""},
      {L"", L"\"\""},
  };
  for (const Case& c : cases) {
    const std::wstring quoted = quote_command_argument(c.argument);
    EXPECT_EQ(quoted, c.quoted);
    // The system's own parser reads back exactly the one argument.
    const std::wstring line = L"program " + quoted;
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(arguments, nullptr);
    EXPECT_EQ(count, 2) << quoted;
    if (count == 2) {
      EXPECT_EQ(std::wstring(arguments[1]), c.argument);
    }
    LocalFree(arguments);
  }
}

TEST(OpenerTest, FailureIsReportedNotSwallowed) {
  Win32Runtime runtime;
  EXPECT_EQ(runtime.open_with_system("", std::nullopt).error(), "nothing to open");
  auto missing = runtime.open_with_system("C:\\no\\such\\folder\\file.kivo", std::nullopt);
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error(), ::testing::HasSubstr("could not open"));
  EXPECT_FALSE(runtime.open_with_system("x", std::string("C:\\no\\such\\program.exe")).has_value());
}

}  // namespace
}  // namespace hostkit::win32::testing
