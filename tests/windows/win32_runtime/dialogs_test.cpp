// Dialogs and the system opener of the Win32 runtime. The dialogs are answered as a user would:
// another thread finds the dialog window by its title and presses a button.
#include <gmock/gmock.h>

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "base/native/com_ptr.h"
#include "framework/runtime/win32/system_opener.h"
#include "tests/windows/win32_runtime/runtime_fixture.h"

namespace hostkit::win32::testing {
namespace {

// Waits on a thread of its own for a dialog titled `title` (and its control `control`, when
// given), then acts on it as a user would; `found` tells whether it showed up in time.
std::thread when_shown(std::wstring title, int control, std::function<void(HWND)> act,
                       std::atomic<bool>& found) {
  // The title and action are moved into the thread because it outlives this call. `found` and
  // whatever the action captures by reference must live until the caller has joined.
  return std::thread([title = std::move(title), control, act = std::move(act), &found] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      HWND dialog = FindWindowW(L"#32770", title.c_str());
      // A dialog's window can exist before its controls do. Waiting for the control keeps the
      // action from typing into a box that is not there yet.
      if (dialog != nullptr && (control == 0 || GetDlgItem(dialog, control) != nullptr)) {
        act(dialog);
        // The flag is set after the action has run, so a true value also means that the action is
        // done.
        found = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
}

void press(HWND dialog, WORD button) {
  // The message has the form of a button click, with the button's number in the low word. It is
  // posted, so the watching thread does not wait while the dialog closes on its own thread.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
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
    // The running number gives each box its own title, such as \"Kivo question 0\", so a watcher
    // cannot mistake the previous box for its own.
    options.title = "Kivo question " + std::to_string(n++);
    options.text = "Start the service pack?";
    options.level = MessageLevel::Warning;
    options.buttons = c.buttons;
    std::atomic<bool> pressed = false;
    // The watcher has to start first, because showing the box blocks this thread until somebody
    // answers.
    std::thread user = when_shown(
        base::native::to_wide(options.title), 0, [&](HWND box) { press(box, c.pressed); }, pressed);
    // Shown without an owner, on the calling thread, which waits for the answer.
    const bool answer = runtime.show_message_box(options);
    user.join();
    // This fatal check stands after the join. Leaving the test with a joinable thread would
    // terminate the process.
    ASSERT_TRUE(pressed) << options.title;
    EXPECT_EQ(answer, c.answer) << options.title;
  }
}

// The file-name box of the system's folder dialog.
constexpr int FOLDER_NAME_BOX = 1152;

TEST_F(Win32RuntimeTest, FolderDialogAnswersTheChoiceOnItsOwnThread) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  // The process number keeps parallel runs apart, and the spaces in the name show that the path
  // comes back unaltered. The folder has to exist for the dialog to accept it.
  const std::wstring folder =
      std::wstring(temp) + L"kivo folder " + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  struct Case {
    const char* name;
    std::function<void(HWND)> act;
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {"cancelled", [](HWND dialog) { press(dialog, IDCANCEL); }, std::nullopt},
      {"folder typed and opened",
       [&](HWND dialog) {
         SetDlgItemTextW(dialog, FOLDER_NAME_BOX, folder.c_str());
         press(dialog, IDOK);
       },
       base::native::from_wide(folder.c_str())},
  };
  const DWORD loop_thread = GetCurrentThreadId();
  for (const Case& c : cases) {
    // Each case runs a loop to its end, so it starts with a new runtime in place of the fixture's.
    runtime = std::make_unique<Win32Runtime>();
    std::atomic<bool> shown = false;
    std::thread user = when_shown(L"Choose a project folder", FOLDER_NAME_BOX, c.act, shown);
    // The starting value matches neither case: cancelling expects no value and choosing expects a
    // path, while this is a URL. A callback that never ran therefore fails both.
    std::optional<FileLocation> answer = FileUrlLocation{"unanswered"};
    DWORD answer_thread = 0;
    const int code = run([&] {
      open_window(window_definition("main"));
      FolderDialogOptions options;
      options.title = "Choose a project folder";
      options.parent_window = "main";
      options.directory = base::native::from_wide(temp);
      // The answer arrives on a thread other than the loop's. Exit is requested last, so both
      // results are written before the loop is told to end and the test reads them.
      runtime->pick_folder(options, [&](std::optional<FileLocation> choice) {
        answer = std::move(choice);
        answer_thread = GetCurrentThreadId();
        runtime->request_exit(0);
      });
    });
    user.join();
    EXPECT_EQ(code, 0) << c.name;
    EXPECT_TRUE(shown) << c.name;
    EXPECT_NE(answer_thread, loop_thread) << c.name;
    if (!c.chosen) {
      EXPECT_FALSE(answer.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(answer.has_value()) << c.name;
    // A folder from the dialog has to arrive as a file path. A URL location would leave this
    // pointer null.
    const auto* path = std::get_if<FilePathLocation>(&*answer);
    ASSERT_NE(path, nullptr) << c.name;
    EXPECT_EQ(path->path, *c.chosen) << c.name;
  }
  RemoveDirectoryW(folder.c_str());
}

TEST(OpenerTest, TargetStaysOneArgument) {
  struct Case {
    const wchar_t* argument;
    const wchar_t* quoted;
  };
  // Backslashes matter only before a quote. In the third case the final one is doubled so that it
  // does not escape the closing quote, while the inner ones stay single. In the fifth, the
  // backslash before the quote becomes two and the quote gets one of its own, three in all. Plain
  // text stays bare, and empty text needs quotes to remain an argument.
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
    // The two are the program name and the argument. An unquoted space would give three, and an
    // unquoted empty argument just one.
    EXPECT_EQ(count, 2) << quoted;
    if (count == 2) {
      EXPECT_EQ(std::wstring(arguments[1]), c.argument);
    }
    // CommandLineToArgvW puts the array and its strings in one block, which a single LocalFree
    // releases.
    LocalFree(arguments);
  }
}

TEST(OpenerTest, FailureIsReportedNotSwallowed) {
  Win32Runtime runtime;
  EXPECT_EQ(runtime.open_with_system("", std::nullopt).error(), "nothing to open");
  // The folder does not exist, so the system itself refuses. The check looks for part of the text,
  // since the rest may vary.
  auto missing = runtime.open_with_system("C:\\no\\such\\folder\\file.kivo", std::nullopt);
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error(), ::testing::HasSubstr("could not open"));
  // The second argument names the program to open the target with, and a missing program has to
  // fail as well.
  EXPECT_FALSE(runtime.open_with_system("x", std::string("C:\\no\\such\\program.exe")).has_value());
}

// The About item shows the application's name, version and logo in a box without an owner;
// the window stays enabled while it is open.
TEST_F(Win32RuntimeTest, AboutShowsTheApplicationsNameVersionAndLogo) {
  std::vector<std::uint8_t> pixels(32 * 32 * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>(i * 7);
  runtime->set_about_info(AboutInfo{"kivo-desktop", "0.1.0", RgbaImage{pixels, 32, 32}});
  Menu menu;
  menu.entries.push_back(MenuEntry::submenu(
      "Help", {MenuEntry::predefined_item(PredefinedItem::About, "About kivo-desktop")}));
  std::wstring text;
  // The start value is neither null nor a real window, so the later check for no owner passes only
  // if the watcher really read it.
  HWND owner = reinterpret_cast<HWND>(1);
  bool window_enabled = false;
  bool logo_replaced = false;
  const int code = run([&] {
    // The menu is set before the window opens, and the window's own menu bar is then used to reach
    // the About item.
    runtime->set_app_menu(menu);
    HWND window = open_window(window_definition("main"));
    std::atomic<bool> shown = false;
    // The watcher starts before the menu command is sent, in case the box holds up that call. It
    // only records what it sees, and the comparison happens after the loop has ended.
    std::thread user = when_shown(
        L"About kivo-desktop", 0,
        [&](HWND box) {
          text = window_text(GetDlgItem(box, 0xFFFF));
          owner = GetWindow(box, GW_OWNER);
          window_enabled = IsWindowEnabled(window) != FALSE;
          // The system's information icon is replaced by the application's logo.
          EnumChildWindows(
              box,
              [](HWND child, LPARAM found) -> BOOL {
                // Children without an icon answer null and are passed over. The system's
                // information icon is a shared handle, so comparing handles is enough to recognise
                // it.
                const HICON icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
                if (icon != nullptr && icon != LoadIconW(nullptr, IDI_INFORMATION)) {
                  *reinterpret_cast<bool*>(found) = true;
                }
                return TRUE;
              },
              reinterpret_cast<LPARAM>(&logo_replaced));
          press(box, IDOK);
        },
        shown);
    HMENU help = GetSubMenu(GetMenu(window), 0);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetMenuItemID(help, 0), 0), 0);
    user.join();
    EXPECT_TRUE(shown);
    runtime->request_exit(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(text, L"kivo-desktop\nVersion 0.1.0");
  EXPECT_EQ(owner, nullptr);
  EXPECT_TRUE(window_enabled);
  EXPECT_TRUE(logo_replaced);
}

}  // namespace
}  // namespace hostkit::win32::testing
