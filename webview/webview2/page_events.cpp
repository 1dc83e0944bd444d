/*
 * Connects engine events to the application's callbacks: each factory wraps a callback in a COM
 * handler that reads the event's data, calls it and writes the answer back into the event
 * arguments. Most answers are given before the event returns; a popup is instead held open by a
 * deferral and settled in a task posted to the container. A download is announced by one event and
 * its end by a second handler attached to the operation. Download paths are reduced to ordinary
 * form where that keeps their meaning, and browser extensions are loaded from a folder.
 */
#include "webview/webview2/page_events.h"

#include <algorithm>
#include <array>
#include <cwctype>

#include "base/native/com_object.h"
#include "webview/webview2/native_refs.h"
#include "webview/webview2/window_integration.h"
#include "webview/webview2/windows_error.h"

namespace webview::webview2 {

using base::native::ComPtr;
using base::native::CoTaskString;
using base::native::make_handler;
namespace {

// One deferred popup request, resolved later by the container's posted-task hook.
struct PopupRequestTask {
  PopupFeatures features;
  std::string url;
  // Shared with the event handler, so the callback outlives a request that is still queued.
  std::shared_ptr<PopupHandler> handler;
  // Holds a reference of its own, because the answer is written after the event call has returned.
  ComPtr<abi::ICoreWebView2NewWindowRequestedEventArgs> args;
  // The engine keeps the request pending until this is completed.
  ComPtr<abi::ICoreWebView2Deferral> deferral;
};

// Takes the task by value, as the URL and features are moved on to the callback and the request is
// answered once.
void resolve_popup_request(PopupRequestTask task) {
  PopupDecision decision = (*task.handler)(std::move(task.url), std::move(task.features));
  if (std::holds_alternative<PopupAllow>(decision)) {
    // Unhandled means that the engine opens its own window for the popup.
    task.args->put_Handled(FALSE);
  } else if (auto* use = std::get_if<PopupUseWebView>(&decision)) {
    task.args->put_Handled(TRUE);
    // The given web view becomes the popup's target. With a null one the request counts as handled
    // without a window, so nothing opens.
    task.args->put_NewWindow(use->webview ? use->webview->webview.get() : nullptr);
  } else {
    task.args->put_Handled(TRUE);
  }
  // Comes last, since the engine acts on the arguments as they stand at this point.
  task.deferral->Complete();
}

void read_window_features(abi::ICoreWebView2NewWindowRequestedEventArgs* args,
                          PopupFeatures& features) {
  ComPtr<abi::ICoreWebView2WindowFeatures> window;
  // The features are optional: on failure position and size stay unset and the request still goes
  // ahead.
  if (FAILED(args->get_WindowFeatures(window.put())) || !window) return;
  // Everything starts at zero because the getters' results are not checked; a failed flag read
  // then counts as not given.
  BOOL has_position = FALSE, has_size = FALSE;
  UINT32 left = 0, top = 0, width = 0, height = 0;
  window->get_HasPosition(&has_position);
  if (has_position) {
    window->get_Left(&left);
    window->get_Top(&top);
    features.position = PopupPosition{static_cast<double>(left), static_cast<double>(top)};
  }
  window->get_HasSize(&has_size);
  if (has_size) {
    window->get_Width(&width);
    window->get_Height(&height);
    features.size = PopupSize{static_cast<double>(width), static_cast<double>(height)};
  }
}

HRESULT on_popup_requested(const ComPtr<abi::ICoreWebView2Environment>& environment,
                           const std::shared_ptr<PopupHandler>& on_popup, HWND container,
                           abi::ICoreWebView2* sender,
                           abi::ICoreWebView2NewWindowRequestedEventArgs* args) {
  if (!args) return S_OK;
  // Without a callback every popup is blocked: handled is set and no window is supplied.
  if (!on_popup) return args->put_Handled(TRUE);
  CoTaskString uri;
  if (HRESULT hr = args->get_Uri(uri.put()); FAILED(hr)) return hr;
  PopupFeatures features;
  read_window_features(args, features);
  // The opener and the environment travel with the request, giving the callback the engine objects
  // that belong to the page asking for the popup.
  features.opener =
      std::make_shared<NativeWebView>(NativeWebView{ComPtr<abi::ICoreWebView2>::add_ref(sender)});
  features.environment = std::make_shared<NativeEnvironment>(NativeEnvironment{environment});
  ComPtr<abi::ICoreWebView2Deferral> deferral;
  // Taken before the event returns; without it the engine would settle the request on return,
  // before the callback had decided.
  if (HRESULT hr = args->GetDeferral(deferral.put()); FAILED(hr)) return hr;
  if (!deferral) return E_POINTER;
  PopupRequestTask task{std::move(features), uri.utf8(), on_popup,
                        ComPtr<abi::ICoreWebView2NewWindowRequestedEventArgs>::add_ref(args),
                        std::move(deferral)};
  // The callback runs from the container's message queue, outside the engine's event call, so it
  // is not nested inside that event while it decides.
  post_task(container,
            [task = std::move(task)]() mutable { resolve_popup_request(std::move(task)); });
  return S_OK;
}

HRESULT on_download_state_changed(const std::shared_ptr<DownloadDoneHandler>& on_done,
                                  abi::ICoreWebView2DownloadOperation* operation) {
  if (!operation) return S_OK;
  abi::COREWEBVIEW2_DOWNLOAD_STATE download_state{};
  if (HRESULT hr = operation->get_State(&download_state); FAILED(hr)) return hr;
  // Only the end of a download is reported, so changes that leave it in progress are skipped.
  if (download_state == abi::COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return S_OK;
  CoTaskString uri;
  if (HRESULT hr = operation->get_Uri(uri.put()); FAILED(hr)) return hr;
  if (download_state == abi::COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
    // The file path is read for a completed download only; any other final state reports no path
    // and false.
    CoTaskString path;
    if (HRESULT hr = operation->get_ResultFilePath(path.put()); FAILED(hr)) return hr;
    (*on_done)(uri.utf8(), std::filesystem::path(path.get() ? path.get() : L""), true);
  } else {
    (*on_done)(uri.utf8(), std::nullopt, false);
  }
  return S_OK;
}

// Works in a fixed order: read the URL, subscribe to the download's end if wanted, then ask
// on_start where the file goes or whether to cancel. A failing engine call returns at once, so the
// later steps do not run.
HRESULT on_download_starting(const std::shared_ptr<DownloadDoneHandler>& on_done,
                             DownloadStartHandler& on_start,
                             abi::ICoreWebView2DownloadStartingEventArgs* args) {
  if (!args) return S_OK;
  std::string url;
  {
    ComPtr<abi::ICoreWebView2DownloadOperation> operation;
    if (HRESULT hr = args->get_DownloadOperation(operation.put()); FAILED(hr)) return hr;
    if (!operation) return E_POINTER;
    CoTaskString uri;
    if (HRESULT hr = operation->get_Uri(uri.put()); FAILED(hr)) return hr;
    url = uri.utf8();
  }
  if (on_done) {
    ComPtr<abi::ICoreWebView2DownloadOperation> operation;
    if (HRESULT hr = args->get_DownloadOperation(operation.put()); FAILED(hr)) return hr;
    if (!operation) return E_POINTER;
    // The handler captures the shared callback, so one on_done serves every download and stays
    // alive as long as an operation holds the handler.
    auto handler = make_handler<abi::ICoreWebView2StateChangedEventHandler>(
        [on_done](abi::ICoreWebView2DownloadOperation* sender, IUnknown*) {
          return on_download_state_changed(on_done, sender);
        });
    // The token is not kept, so the subscription is not removed here.
    abi::EventRegistrationToken token{};
    if (HRESULT hr = operation->add_StateChanged(handler.get(), &token); FAILED(hr)) return hr;
  }
  // With no start callback the arguments stay untouched and the engine goes on with its own path
  // and download interface.
  if (!on_start) return S_OK;
  CoTaskString proposed;
  if (HRESULT hr = args->get_ResultFilePath(proposed.put()); FAILED(hr)) return hr;
  // Starts as the engine's proposal and is read again after the callback, so a path that on_start
  // leaves in it becomes the target.
  std::filesystem::path destination(proposed.get() ? proposed.get() : L"");
  if (on_start(url, destination)) {
    std::wstring simplified = simplify_download_path(destination.wstring());
    if (HRESULT hr = args->put_ResultFilePath(simplified.c_str()); FAILED(hr)) return hr;
    // Marking the event handled hides the engine's default download dialog; the download itself
    // goes on.
    return args->put_Handled(TRUE);
  }
  return args->put_Cancel(TRUE);
}

// Tests for the names that Windows reserves for devices. Trailing dots and spaces are dropped
// first, so "nul. " counts as "NUL".
bool is_device_stem(std::wstring stem) {
  while (!stem.empty() && (stem.back() == L'.' || stem.back() == L' '))
    stem.pop_back();
  // Upper-cases ASCII letters only, so the result does not depend on the locale: 'a' is 97 and 97
  // - 32 = 65 is 'A'.
  for (auto& c : stem)
    c = (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
  static const std::array<const wchar_t*, 4> plain = {L"AUX", L"NUL", L"PRN", L"CON"};
  for (auto* name : plain) {
    if (stem == name) return true;
  }
  // Matches exactly four characters ending in 1 to 9: "com1" and "LPT9" are devices, "COM0" and
  // "COM10" are not.
  if (stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) &&
      stem[3] >= L'1' && stem[3] <= L'9') {
    return true;
  }
  return false;
}

bool is_plain_name(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L".." || name.size() > 255) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    wchar_t c = name[i];
    // A high surrogate must be followed by a low one, and the pair is then skipped as one
    // character: D83D DE00 passes, D83D alone does not.
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) return false;
      ++i;
      continue;
    }
    // Pairs were consumed above, so a low surrogate seen here has no partner.
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    // Control characters and reserved punctuation are refused. A forward slash matters most: it is
    // an ordinary character after the prefix but a separator without it.
    if (c < 0x20 || std::wstring_view(L"\"*/:<>?\\|").find(c) != std::wstring_view::npos) {
      return false;
    }
  }
  // Windows strips a trailing space or dot from ordinary paths, so the shorter form would name
  // another file.
  if (name.back() == L' ' || name.back() == L'.') return false;
  auto dot = name.rfind(L'.');
  // The extension is cut at the last dot before the device test, so "nul.txt" is tested as "nul"
  // and refused.
  return !is_device_stem(dot == std::wstring::npos ? name : name.substr(0, dot));
}

}  // namespace

std::wstring simplify_download_path(const std::wstring& path) {
  constexpr std::wstring_view prefix = L"\\\\?\\";
  if (!path.starts_with(prefix)) return path;
  std::wstring rest = path.substr(prefix.size());
  // Longer paths keep the prefix, as they may depend on it to get past the classic path length
  // limit.
  if (rest.size() > 260) return path;
  // Only an ASCII drive letter and a colon qualify, so \\?\UNC\server\share stays as it is: its
  // second character is N.
  if (rest.size() < 2 || !std::iswalpha(rest[0]) || rest[0] > 0x7F || rest[1] != L':') {
    return path;
  }
  size_t pos = 2;
  if (pos < rest.size()) {
    if (rest[pos] != L'\\') return path;
    ++pos;
  }
  // Checks one segment per pass. For C:\a\b.txt the search starts at 3, finds "a" ending at 4,
  // moves to 5 and takes "b.txt" as the last. A doubled backslash gives an empty segment, which is
  // refused; a single trailing one ends the loop.
  while (pos < rest.size()) {
    size_t end = rest.find(L'\\', pos);
    std::wstring name = rest.substr(pos, end == std::wstring::npos ? end : end - pos);
    if (!is_plain_name(name)) return path;
    if (end == std::wstring::npos) break;
    pos = end + 1;
  }
  return rest;
}

// A page that asks to close takes the whole container window with it. DestroyWindow works only on
// the thread that created the window, so the event must arrive there.
ComPtr<abi::ICoreWebView2WindowCloseRequestedEventHandler> close_requested_handler(HWND container) {
  return make_handler<abi::ICoreWebView2WindowCloseRequestedEventHandler>(
      [container](abi::ICoreWebView2*, IUnknown*) -> HRESULT {
        SetLastError(0);
        if (!DestroyWindow(container)) {
          HRESULT hr = last_error_hresult();
          // A failed call that left no error code would otherwise come back as S_OK, so E_FAIL
          // stands in.
          return hr == S_OK ? E_FAIL : hr;
        }
        return S_OK;
      });
}

ComPtr<abi::ICoreWebView2DocumentTitleChangedEventHandler> title_changed_handler(
    TitleHandler on_title) {
  // The event carries no title, so it is read from the sender when the event fires.
  return make_handler<abi::ICoreWebView2DocumentTitleChangedEventHandler>(
      [on_title = std::move(on_title)](abi::ICoreWebView2* sender, IUnknown*) -> HRESULT {
        if (!sender) return S_OK;
        CoTaskString title;
        if (HRESULT hr = sender->get_DocumentTitle(title.put()); FAILED(hr)) return hr;
        on_title(title.utf8());
        return S_OK;
      });
}

namespace {
// Serves both load phases and reports the sender's address at the time of the event. on_load is
// dereferenced without a test, so the two factories below need a non-null callback.
HRESULT report_load(const std::shared_ptr<LoadHandler>& on_load, LoadPhase phase,
                    abi::ICoreWebView2* sender) {
  if (!sender) return S_OK;
  CoTaskString source;
  if (HRESULT hr = sender->get_Source(source.put()); FAILED(hr)) return hr;
  (*on_load)(phase, source.utf8());
  return S_OK;
}
}  // namespace

// The callback is shared rather than moved in, so the same one can also serve the finished phase
// below.
ComPtr<abi::ICoreWebView2ContentLoadingEventHandler> content_loading_handler(
    std::shared_ptr<LoadHandler> on_load) {
  return make_handler<abi::ICoreWebView2ContentLoadingEventHandler>(
      [on_load = std::move(on_load)](abi::ICoreWebView2* sender, IUnknown*) {
        return report_load(on_load, LoadPhase::Started, sender);
      });
}

ComPtr<abi::ICoreWebView2NavigationCompletedEventHandler> navigation_completed_handler(
    std::shared_ptr<LoadHandler> on_load) {
  return make_handler<abi::ICoreWebView2NavigationCompletedEventHandler>(
      [on_load = std::move(on_load)](abi::ICoreWebView2* sender, IUnknown*) {
        return report_load(on_load, LoadPhase::Finished, sender);
      });
}

ComPtr<abi::ICoreWebView2NavigationStartingEventHandler> navigation_starting_handler(
    NavigateHandler on_navigate) {
  return make_handler<abi::ICoreWebView2NavigationStartingEventHandler>(
      [on_navigate = std::move(on_navigate)](
          abi::ICoreWebView2*, abi::ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
        if (!args) return S_OK;
        CoTaskString uri;
        if (HRESULT hr = args->get_Uri(uri.put()); FAILED(hr)) return hr;
        bool allow = on_navigate(uri.utf8());
        // The callback answers whether to allow, the engine asks whether to cancel, so the value
        // is inverted: true writes FALSE.
        return args->put_Cancel(allow ? FALSE : TRUE);
      });
}

// The environment is captured here because each popup request passes it on to the callback; the
// container is the window that receives the posted task.
ComPtr<abi::ICoreWebView2NewWindowRequestedEventHandler> new_window_handler(
    ComPtr<abi::ICoreWebView2Environment> environment, std::shared_ptr<PopupHandler> on_popup,
    HWND container) {
  return make_handler<abi::ICoreWebView2NewWindowRequestedEventHandler>(
      [environment = std::move(environment), on_popup = std::move(on_popup), container](
          abi::ICoreWebView2* sender, abi::ICoreWebView2NewWindowRequestedEventArgs* args) {
        return on_popup_requested(environment, on_popup, container, sender, args);
      });
}

ComPtr<abi::ICoreWebView2DownloadStartingEventHandler> download_starting_handler(
    std::shared_ptr<DownloadDoneHandler> on_done, DownloadStartHandler on_start) {
  // The lambda is mutable because on_start is passed on by non-const reference.
  return make_handler<abi::ICoreWebView2DownloadStartingEventHandler>(
      [on_done = std::move(on_done), on_start = std::move(on_start)](
          abi::ICoreWebView2*, abi::ICoreWebView2DownloadStartingEventArgs* args) mutable {
        return on_download_starting(on_done, on_start, args);
      });
}

ComPtr<abi::ICoreWebView2PermissionRequestedEventHandler> permission_requested_handler() {
  return make_handler<abi::ICoreWebView2PermissionRequestedEventHandler>(
      [](abi::ICoreWebView2*, abi::ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
        if (!args) return S_OK;
        abi::COREWEBVIEW2_PERMISSION_KIND kind{};
        if (HRESULT hr = args->get_PermissionKind(&kind); FAILED(hr)) return hr;
        // Clipboard reading is granted without asking. Other kinds keep the state they arrived
        // with, which leaves the decision to the engine.
        if (kind == abi::COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ) {
          return args->put_State(abi::COREWEBVIEW2_PERMISSION_STATE_ALLOW);
        }
        return S_OK;
      });
}

// Asks the profile to add each entry of the folder as an extension. The requests finish later and
// their results are ignored, so success means only that they were accepted. The first refused
// request ends the loop, and those already made stay in effect.
std::expected<void, WebViewError> load_browser_extensions(abi::ICoreWebView2* webview,
                                                          const std::filesystem::path& folder) {
  ComPtr<abi::ICoreWebView2_13> core13;
  // The raw pointer is wrapped with a reference of its own, so the temporary's release is
  // balanced.
  if (HRESULT hr = ComPtr<abi::ICoreWebView2>::add_ref(webview).query(core13); FAILED(hr)) {
    return std::unexpected(webview2_error(hr));
  }
  ComPtr<abi::ICoreWebView2Profile> profile;
  if (HRESULT hr = core13->get_Profile(profile.put()); FAILED(hr)) {
    return std::unexpected(webview2_error(hr));
  }
  if (!profile) return std::unexpected(empty_windows_error());
  ComPtr<abi::ICoreWebView2Profile7> profile7;
  if (HRESULT hr = profile.query(profile7); FAILED(hr)) return std::unexpected(webview2_error(hr));

  std::error_code ec;
  // An empty path is reported as not found without asking the file system.
  if (folder.empty()) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return std::unexpected(WebViewError::Io{IoError{ec, ec.message()}});
  }
  // The error_code form reports a missing or unreadable folder as a value instead of throwing.
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return std::unexpected(WebViewError::Io{IoError{ec, ec.message()}});
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(WebViewError::Io{IoError{ec, ec.message()}});
    // Entries are not filtered, so a plain file in the folder is also offered to the engine.
    std::wstring path = (folder / it->path().filename()).wstring();
    auto ignore = make_handler<abi::ICoreWebView2ProfileAddBrowserExtensionCompletedHandler>(
        [](HRESULT, IUnknown*) { return S_OK; });
    if (HRESULT hr = profile7->AddBrowserExtension(path.c_str(), ignore.get()); FAILED(hr)) {
      return std::unexpected(webview2_error(hr));
    }
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops without running
  // its own check; the error is picked up here.
  if (ec) return std::unexpected(WebViewError::Io{IoError{ec, ec.message()}});
  return {};
}

}  // namespace webview::webview2
