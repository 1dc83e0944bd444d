/*
 * Implements the fake browser objects and raises events on them. An environment makes controllers,
 * a controller owns one web view, and the web view keeps the host's event handlers and hands out
 * settings, profile and cookie-manager fakes. Calls guarded by the FAIL_POINT macros log
 * themselves and answer a configured error before doing any work; asynchronous completions go
 * through deliver or are held for a test to trigger. The raise functions build argument objects,
 * invoke the newest web view's handlers, and leave what the host wrote in World, in the arguments
 * or in a per-request state.
 */
#include "tests/windows/fake_webview2/fake_objects.h"

#include <shlwapi.h>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "tests/windows/fake_webview2/fake_events.h"
#include "tests/windows/fake_webview2/fake_page_engine.h"

namespace fake_webview2 {

// Built on first use and kept until the process ends, so addresses inside it, such as
// &world().new_window_completed handed to a FakeDeferral, stay valid after the event that made the
// deferral.
World& world() {
  static World w;
  return w;
}

// ---------------------------------------------------------------- streams

RecordingStream::RecordingStream(const unsigned char* data, int length, std::vector<int>* reads)
    : FakeObject("Stream", {}),
      inner_(ComPtr<IStream>::adopt(SHCreateMemStream(data, static_cast<UINT>(length)))),
      reads_(reads) {}
// The stream identifiers are system ones, so the constructor lists no offers and
// FakeObject::QueryInterface reaches them through this hook after its offer loop. The pointer goes
// back without a new reference because QueryInterface adds it. One pointer serves both
// identifiers, as IStream derives from ISequentialStream.
void* RecordingStream::find_system(REFIID riid) {
  if (IsEqualIID(riid, IID_IStream) || IsEqualIID(riid, IID_ISequentialStream)) {
    return static_cast<IStream*>(this);
  }
  return nullptr;
}
// Notes the size a read really returned, not the size asked for, and does so for failed and empty
// reads too. A 10-byte body read with a 4-byte buffer gives 4, 4, 2 and, if the host reads on to
// the end, 0. The local got lets the caller pass a null count.
HRESULT RecordingStream::Read(void* pv, ULONG cb, ULONG* read) {
  ULONG got = 0;
  HRESULT hr = inner_->Read(pv, cb, &got);
  if (reads_) reads_->push_back(static_cast<int>(got));
  if (read) *read = got;
  return hr;
}
HRESULT RecordingStream::Write(const void* pv, ULONG cb, ULONG* written) {
  return inner_->Write(pv, cb, written);
}
HRESULT RecordingStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
  return inner_->Seek(move, origin, position);
}
HRESULT RecordingStream::SetSize(ULARGE_INTEGER size) {
  return inner_->SetSize(size);
}
// Copies straight from the inner stream without passing through Read, so bytes taken this way
// leave no entry in reads_.
HRESULT RecordingStream::CopyTo(IStream* stream, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                                ULARGE_INTEGER* written) {
  return inner_->CopyTo(stream, cb, read, written);
}
HRESULT RecordingStream::Commit(DWORD flags) {
  return inner_->Commit(flags);
}
HRESULT RecordingStream::Revert() {
  return inner_->Revert();
}
HRESULT RecordingStream::LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) {
  return inner_->LockRegion(offset, cb, type);
}
HRESULT RecordingStream::UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) {
  return inner_->UnlockRegion(offset, cb, type);
}
HRESULT RecordingStream::Stat(STATSTG* stat, DWORD flag) {
  return inner_->Stat(stat, flag);
}
// The clone belongs to the inner stream and is not a RecordingStream, so reads on it are not
// noted.
HRESULT RecordingStream::Clone(IStream** stream) {
  return inner_->Clone(stream);
}

namespace {

// Logs before it looks for a failure, so a call that is made to fail still shows in the log. Any
// nonzero code returns early, success codes such as S_FALSE included. It returns from the
// enclosing method, so state changes belong after it; that way a failed call changes nothing.
#define FAIL_POINT(name)                   \
  do {                                     \
    record(name);                          \
    if (HRESULT f = failure_of(name); f) { \
      return f;                            \
    }                                      \
  } while (0)

// The log line carries the arguments but the failure is looked up by the bare name. A failure set
// for "Controller.put_IsVisible" therefore hits both "Controller.put_IsVisible(0)" and
// "Controller.put_IsVisible(1)".
#define FAIL_POINT_ARGS(name, ...)                                 \
  do {                                                             \
    record(fmt::format("{}({})", name, fmt::format(__VA_ARGS__))); \
    if (HRESULT f = failure_of(name); f) {                         \
      return f;                                                    \
    }                                                              \
  } while (0)

// Moves the one reference held by object to the caller. With a null out the reference stays in
// object, whose destructor releases the new fake.
template <typename T>
HRESULT hand_out(ComPtr<T> object, T** out) {
  if (!out) return E_POINTER;
  *out = object.detach();
  return S_OK;
}

// ---------------------------------------------------------------- small objects

class FakeDeferral : public FakeObject<Stub_ICoreWebView2Deferral> {
 public:
  explicit FakeDeferral(int* completed)
      : FakeObject("Deferral", {{"ICoreWebView2Deferral"}}), completed_(completed) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    FAIL_POINT("Deferral.Complete");
    // A count and not a flag, so completing twice shows as 2.
    if (completed_) ++*completed_;
    return S_OK;
  }

 private:
  // Not owned. It points at a counter in the static World because the host may complete the
  // deferral after the event's argument object is gone. Null means that nothing is counted.
  int* completed_;
};

// Walks its own copy of the headers, so it stays usable after the request is released. With two
// headers, MoveNext answers true (index 1) and then false (index 2), after which GetCurrentHeader
// fails with E_INVALIDARG. An empty list has no current header from the start.
class FakeHeaderIterator : public FakeObject<Stub_ICoreWebView2HttpHeadersCollectionIterator> {
 public:
  explicit FakeHeaderIterator(std::vector<std::pair<std::wstring, std::wstring>> headers)
      : FakeObject("HeaderIterator", {{"ICoreWebView2HttpHeadersCollectionIterator"}}),
        headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
    FAIL_POINT("HeaderIterator.GetCurrentHeader");
    if (index_ >= headers_.size()) return E_INVALIDARG;
    *name = co_string(headers_[index_].first);
    *value = co_string(headers_[index_].second);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
    *has = index_ < headers_.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override {
    ++index_;
    *has = index_ < headers_.size();
    return S_OK;
  }

 private:
  std::vector<std::pair<std::wstring, std::wstring>> headers_;
  size_t index_ = 0;
};

// Each GetIterator call copies the headers into a new iterator that starts at the first one. The
// list keeps order and duplicates, since it is a vector of pairs and not a map.
class FakeRequestHeaders : public FakeObject<Stub_ICoreWebView2HttpRequestHeaders> {
 public:
  explicit FakeRequestHeaders(std::vector<std::pair<std::wstring, std::wstring>> headers)
      : FakeObject("RequestHeaders", {{"ICoreWebView2HttpRequestHeaders"}}),
        headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** it) override {
    FAIL_POINT("RequestHeaders.GetIterator");
    return hand_out<ICoreWebView2HttpHeadersCollectionIterator>(
        upcast<ICoreWebView2HttpHeadersCollectionIterator>(make_fake<FakeHeaderIterator>(headers_)),
        it);
  }

 private:
  std::vector<std::pair<std::wstring, std::wstring>> headers_;
};

// The request as the host reads it. The strings are copied out per call and the header object is
// new each time, but the body is one shared stream: a second get_Content continues where earlier
// reads stopped.
class FakeRequest : public FakeObject<Stub_ICoreWebView2WebResourceRequest> {
 public:
  FakeRequest(std::wstring method, std::wstring uri,
              std::vector<std::pair<std::wstring, std::wstring>> headers, ComPtr<IStream> body)
      : FakeObject("Request", {{"ICoreWebView2WebResourceRequest"}}),
        method_(std::move(method)),
        uri_(std::move(uri)),
        headers_(std::move(headers)),
        body_(std::move(body)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    FAIL_POINT("Request.get_Uri");
    *uri = co_string(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    FAIL_POINT("Request.get_Method");
    *method = co_string(method_);
    return S_OK;
  }
  // Copying the ComPtr and detaching the copy gives the caller a reference of its own while body_
  // keeps the original. A request without a body answers S_OK with a null stream.
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    FAIL_POINT("Request.get_Content");
    *content = ComPtr<IStream>(body_).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
    FAIL_POINT("Request.get_Headers");
    return hand_out<ICoreWebView2HttpRequestHeaders>(
        upcast<ICoreWebView2HttpRequestHeaders>(make_fake<FakeRequestHeaders>(headers_)), headers);
  }

 private:
  std::wstring method_;
  std::wstring uri_;
  std::vector<std::pair<std::wstring, std::wstring>> headers_;
  ComPtr<IStream> body_;
};

// Reads the host's content stream to its end inside the constructor and keeps the bytes. What
// describe and page_response report therefore does not depend on the stream living on.
class FakeResponse : public FakeObject<Stub_ICoreWebView2WebResourceResponse> {
 public:
  FakeResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers)
      : FakeObject("Response", {{"ICoreWebView2WebResourceResponse"}}),
        status_(status),
        reason_(reason ? reason : L""),
        headers_(headers ? headers : L"") {
    // A stream that holds no bytes gives length 0, while no stream at all leaves the -1 set at the
    // field. A test can tell the two apart.
    if (content) {
      content_length_ = 0;
      unsigned char buffer[512];
      ULONG got = 0;
      // Reads from the stream's current position until a read fails or returns nothing. A
      // 1200-byte body arrives as 512, 512 and 176 bytes, and the next read of 0 ends the loop.
      while (SUCCEEDED(content->Read(buffer, sizeof(buffer), &got)) && got > 0) {
        content_.insert(content_.end(), buffer, buffer + got);
        content_length_ += static_cast<int>(got);
      }
    }
  }
  // Carries the whole body, with no size limit, unlike the fixed buffers that describe fills.
  PageResponse page_response() const {
    return PageResponse{status_, reason_, headers_, std::string(content_.begin(), content_.end())};
  }
  // Fills the fixed-size record for the test side. The caller must pass a zeroed record: the
  // deferral fields are not touched here, and the text terminators depend on it.
  void describe(FakeResponseInfo& info) const {
    info.has_response = 1;
    info.status = status_;
    // Copying at most 63 of 64 and 1023 of 1024 characters leaves the last element at the zero the
    // caller put there, so longer text is cut but still terminated.
    wcsncpy(info.reason, reason_.c_str(), 63);
    wcsncpy(info.headers, headers_.c_str(), 1023);
    // Holds the full length even when the copy below is cut: a 5000-byte body reports 5000
    // although only its first 4096 bytes fit in info.content.
    info.content_length = content_length_;
    std::copy_n(content_.begin(), std::min<size_t>(content_.size(), sizeof(info.content)),
                info.content);
  }

 private:
  int status_;
  std::wstring reason_;
  std::wstring headers_;
  int content_length_ = -1;
  std::vector<unsigned char> content_;
};

// The setters keep no value; the log is the only trace of what the host chose. Only the third
// version can be withheld, which lets a test take away the background colour setter's interface
// while the rest stays.
class FakeControllerOptions : public FakeObject<Stub_ICoreWebView2ControllerOptions3> {
 public:
  FakeControllerOptions()
      : FakeObject("ControllerOptions",
                   {{"ICoreWebView2ControllerOptions"},
                    {"ICoreWebView2ControllerOptions2"},
                    {"ICoreWebView2ControllerOptions3", "ControllerOptions3"}}) {}
  HRESULT STDMETHODCALLTYPE put_IsInPrivateModeEnabled(BOOL value) override {
    FAIL_POINT_ARGS("ControllerOptions.put_IsInPrivateModeEnabled", "{}", value);
    return S_OK;
  }
  // Logs the channels in the order alpha, red, green, blue, so opaque red reads 255,255,0,0.
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR c) override {
    FAIL_POINT_ARGS("ControllerOptions.put_DefaultBackgroundColor", "{},{},{},{}", c.A, c.R, c.G,
                    c.B);
    return S_OK;
  }
};

// Holds no state, so the fresh object that each get_Settings call returns behaves like the one
// before it. Each later version has a withhold key of its own, and withholding one does not hide
// the versions above it: a test that wants an old runtime has to withhold them all.
class FakeSettings : public FakeObject<Stub_ICoreWebView2Settings9> {
 public:
  FakeSettings()
      : FakeObject("Settings", {{"ICoreWebView2Settings"},
                                {"ICoreWebView2Settings2", "Settings2"},
                                {"ICoreWebView2Settings3", "Settings3"},
                                {"ICoreWebView2Settings4", "Settings4"},
                                {"ICoreWebView2Settings5", "Settings5"},
                                {"ICoreWebView2Settings6", "Settings6"},
                                {"ICoreWebView2Settings7", "Settings7"},
                                {"ICoreWebView2Settings8", "Settings8"},
                                {"ICoreWebView2Settings9", "Settings9"}}) {}
// Defines one boolean setter that only logs, with any nonzero value written as 1.
// SETTING(IsScriptEnabled) called with TRUE logs "Settings.put_IsScriptEnabled(1)", and its
// failure key is "Settings.put_IsScriptEnabled".
#define SETTING(name)                                            \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {    \
    FAIL_POINT_ARGS("Settings.put_" #name, "{}", value ? 1 : 0); \
    return S_OK;                                                 \
  }
  SETTING(IsScriptEnabled)
  SETTING(IsStatusBarEnabled)
  SETTING(AreDevToolsEnabled)
  SETTING(AreDefaultContextMenusEnabled)
  SETTING(IsZoomControlEnabled)
  SETTING(AreBrowserAcceleratorKeysEnabled)
  SETTING(IsGeneralAutofillEnabled)
  SETTING(IsPinchZoomEnabled)
  SETTING(IsSwipeNavigationEnabled)
  SETTING(IsNonClientRegionSupportEnabled)
#undef SETTING
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR agent) override {
    FAIL_POINT_ARGS("Settings.put_UserAgent", "{}", narrow(agent));
    return S_OK;
  }
};

// Versions 2 to 6 share the key "Profile2", so withholding it hides those five together; version 7
// stays on offer until "Profile7" is withheld too.
class FakeProfile : public FakeObject<Stub_ICoreWebView2Profile7> {
 public:
  FakeProfile()
      : FakeObject("Profile", {{"ICoreWebView2Profile"},
                               {"ICoreWebView2Profile2", "Profile2"},
                               {"ICoreWebView2Profile3", "Profile2"},
                               {"ICoreWebView2Profile4", "Profile2"},
                               {"ICoreWebView2Profile5", "Profile2"},
                               {"ICoreWebView2Profile6", "Profile2"},
                               {"ICoreWebView2Profile7", "Profile7"}}) {}
  HRESULT STDMETHODCALLTYPE
  put_PreferredColorScheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME v) override {
    FAIL_POINT_ARGS("Profile.put_PreferredColorScheme", "{}", static_cast<int>(v));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  ClearBrowsingDataAll(ICoreWebView2ClearBrowsingDataCompletedHandler* handler) override {
    FAIL_POINT("Profile.ClearBrowsingDataAll");
    // The queued work needs its own reference, since the host may release the handler as soon as
    // this call returns. The reference goes away with the work after Invoke.
    auto keep = ComPtr<ICoreWebView2ClearBrowsingDataCompletedHandler>::add_ref(handler);
    deliver([keep] { keep->Invoke(S_OK); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddBrowserExtension(
      LPCWSTR path, ICoreWebView2ProfileAddBrowserExtensionCompletedHandler* handler) override {
    FAIL_POINT_ARGS("Profile.AddBrowserExtension", "{}", narrow(path));
    auto keep = ComPtr<ICoreWebView2ProfileAddBrowserExtensionCompletedHandler>::add_ref(handler);
    // Reports success with a null extension object, so the host's handler has to rely on the code
    // alone.
    deliver([keep] { keep->Invoke(S_OK, nullptr); });
    return S_OK;
  }
};

// Versions share withhold keys in blocks: "WebView2_4" hides versions 4 to 9 and "WebView2_13"
// hides 13 to 21. Each offer is checked alone, so hiding 13 leaves version 22 on offer unless
// "WebView2_22" is withheld as well. The newest view registers itself in World, where the raise
// functions find it.
class FakeWebView : public FakeObject<Stub_ICoreWebView2_22> {
 public:
  FakeWebView()
      : FakeObject("WebView", {{"ICoreWebView2"},
                               {"ICoreWebView2_2", "WebView2_2"},
                               {"ICoreWebView2_3", "WebView2_2"},
                               {"ICoreWebView2_4", "WebView2_4"},
                               {"ICoreWebView2_5", "WebView2_4"},
                               {"ICoreWebView2_6", "WebView2_4"},
                               {"ICoreWebView2_7", "WebView2_4"},
                               {"ICoreWebView2_8", "WebView2_4"},
                               {"ICoreWebView2_9", "WebView2_4"},
                               {"ICoreWebView2_10", "WebView2_10"},
                               {"ICoreWebView2_11", "WebView2_10"},
                               {"ICoreWebView2_12", "WebView2_10"},
                               {"ICoreWebView2_13", "WebView2_13"},
                               {"ICoreWebView2_14", "WebView2_13"},
                               {"ICoreWebView2_15", "WebView2_13"},
                               {"ICoreWebView2_16", "WebView2_13"},
                               {"ICoreWebView2_17", "WebView2_13"},
                               {"ICoreWebView2_18", "WebView2_13"},
                               {"ICoreWebView2_19", "WebView2_13"},
                               {"ICoreWebView2_20", "WebView2_13"},
                               {"ICoreWebView2_21", "WebView2_13"},
                               {"ICoreWebView2_22", "WebView2_22"}}) {
    // A plain pointer without a reference. If World held a reference, the view could never reach
    // its destructor and the live count would never drop.
    world().webview = this;
  }
  ~FakeWebView() override {
    // Clears the pointer only if it still means this view. When view B was made after view A, the
    // end of A must not hide B. The end of B leaves null, even if A is still alive.
    if (world().webview == this) world().webview = nullptr;
  }
  // The host's handlers by event name, in the order they were added, each with a reference. They
  // are stored as IUnknown, and raise casts them back, so the name used as the key decides the
  // handler type.
  std::map<std::string, std::vector<ComPtr<IUnknown>>> handlers;
  std::vector<std::wstring> document_scripts;
  std::vector<std::wstring> filters;

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    FAIL_POINT("WebView.get_Settings");
    return hand_out<ICoreWebView2Settings>(upcast<ICoreWebView2Settings>(make_fake<FakeSettings>()),
                                           settings);
  }
  // An empty source is answered as S_OK with a null string, which the host has to cope with;
  // get_DocumentTitle answers an empty title with an empty string instead.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    FAIL_POINT("WebView.get_Source");
    *uri = world().source.empty() ? nullptr : co_string(world().source);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override {
    FAIL_POINT("WebView.get_DocumentTitle");
    *title = co_string(world().title);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    FAIL_POINT_ARGS("WebView.Navigate", "{}", narrow(uri));
    // Like the engine, a navigation proceeds after the call has returned.
    if (page_engine_enabled()) {
      // Copied because the caller's string need only last as long as this call, while the queued
      // work runs later.
      std::wstring target = uri ? uri : L"";
      deliver([target] { page_engine_navigate(target); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
    FAIL_POINT_ARGS("WebView.NavigateToString", "{}", narrow(html));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    FAIL_POINT("WebView.Reload");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override {
    FAIL_POINT("WebView.OpenDevToolsWindow");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest* request) override {
    LPWSTR uri = nullptr;
    request->get_Uri(&uri);
    FAIL_POINT_ARGS("WebView.NavigateWithWebResourceRequest", "{}", narrow(uri));
    CoTaskMemFree(uri);
    return S_OK;
  }
  // Keeps the script for current_document_scripts and completes later with a fixed identifier. A
  // call that fails at the fail point neither stores the script nor calls the handler.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) override {
    FAIL_POINT_ARGS("WebView.AddScriptToExecuteOnDocumentCreated", "{}", narrow(script));
    document_scripts.emplace_back(script ? script : L"");
    auto keep =
        ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::add_ref(h);
    // Read now, so changing the configured code afterwards does not affect a completion already
    // queued.
    HRESULT code = world().script_completion;
    deliver([keep, code] {
      // Logged just before the handler runs, so a test can check from the order of the log what
      // the host did before and after this script was in place.
      record("WebView.AddScriptToExecuteOnDocumentCreated:completed");
      keep->Invoke(code, L"script-id");
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* h) override {
    FAIL_POINT_ARGS("WebView.ExecuteScript", "{}", narrow(script));
    // The page engine hears of the script during the call, before the host gets its completion
    // from the queue.
    if (page_engine_enabled()) page_engine_script_run(script ? script : L"");
    auto keep = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>::add_ref(h);
    // The result is the same text for any script, so a test checks that it arrives and not what
    // the script computed.
    deliver([keep] { keep->Invoke(S_OK, L"42"); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    FAIL_POINT_ARGS("WebView.AddWebResourceRequestedFilter", "{},{}", narrow(uri),
                    static_cast<int>(context));
    // Feeds current_resource_filters only. The raise functions do not consult the list, so an
    // event reaches the handlers whether or not a filter matches its address.
    filters.emplace_back(uri ? uri : L"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override {
    // The source kinds are written in hexadecimal because they are a bit mask: a mask with the two
    // lowest bits set logs as 0x3.
    FAIL_POINT_ARGS("WebView.AddWebResourceRequestedFilterWithRequestSourceKinds", "{},{},{:#x}",
                    narrow(uri), static_cast<int>(context), static_cast<unsigned>(kinds));
    filters.emplace_back(uri ? uri : L"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile** profile) override {
    FAIL_POINT("WebView.get_Profile");
    return hand_out<ICoreWebView2Profile>(upcast<ICoreWebView2Profile>(make_fake<FakeProfile>()),
                                          profile);
  }
  // Defined below FakeCookieManager, because the body needs that class to be complete.
  HRESULT STDMETHODCALLTYPE get_CookieManager(ICoreWebView2CookieManager** manager) override;

// Defines one event registration. The key in handlers is the event name exactly as written here,
// and raise must be given the same text. The token is the number of handlers after the addition,
// so the first is 1 and the second 2; a null token is accepted.
#define EVENT(name, type)                                                                       \
  HRESULT STDMETHODCALLTYPE add_##name(type* handler, EventRegistrationToken* token) override { \
    FAIL_POINT("WebView.add_" #name);                                                           \
    handlers[#name].push_back(ComPtr<IUnknown>::add_ref(handler));                              \
    if (token) token->value = static_cast<std::int64_t>(handlers[#name].size());                \
    return S_OK;                                                                                \
  }
  EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler)
  EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
  EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler)
  EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
  EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
  EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler)
  EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)
  EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)
  EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler)
#undef EVENT

  template <typename Handler, typename Args>
  HRESULT raise(const std::string& name, Args* args) {
    // The answer when no handler is registered. With several handlers the last one's result wins:
    // E_FAIL followed by S_OK answers S_OK.
    HRESULT result = S_OK;
    // Works on a copy, so a handler may add another handler for the same event without
    // invalidating the loop. The new one is first called at the next event. The copy also holds
    // references, which keep the handlers alive while they run.
    auto list = handlers[name];
    // The cast is unchecked. The caller's Handler type must be the one the EVENT line with this
    // name uses.
    for (auto& h : list)
      result = static_cast<Handler*>(h.get())->Invoke(this, args);
    return result;
  }
};

// Owns the web view it creates, so the view lives at least as long as the controller and longer if
// the host keeps a reference. Versions 2 and 3 share one withhold key and version 4 has its own.
// Visibility and bounds can be read back; the other setters only log.
class FakeController : public FakeObject<Stub_ICoreWebView2Controller4> {
 public:
  explicit FakeController(HWND container)
      : FakeObject("Controller", {{"ICoreWebView2Controller"},
                                  {"ICoreWebView2Controller2", "Controller2"},
                                  {"ICoreWebView2Controller3", "Controller2"},
                                  {"ICoreWebView2Controller4", "Controller4"}}),
        container_(container),
        webview_(upcast<ICoreWebView2>(make_fake<FakeWebView>())) {
    // The view made in the initializer list is already in World at this point, so both pointers
    // now belong to the same pair. Neither holds a reference.
    world().controller = this;
    // The engine puts a window of its own into the container.
    child_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, container,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~FakeController() override {
    if (world().controller == this) world().controller = nullptr;
  }
  // A configured failure returns before visible_ changes, so get_IsVisible goes on answering the
  // old value, which starts as TRUE. Its getter does not log and cannot be made to fail.
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    FAIL_POINT_ARGS("Controller.put_IsVisible", "{}", visible ? 1 : 0);
    visible_ = visible;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
    *visible = visible_;
    return S_OK;
  }
  // Logs the edges of the rectangle, not its size: an 800 by 600 area at (10,20) appears as
  // "Controller.put_Bounds(10,20,810,620)". The bounds are only stored, and no window is moved.
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    FAIL_POINT_ARGS("Controller.put_Bounds", "{},{},{},{}", r.left, r.top, r.right, r.bottom);
    bounds_ = r;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* r) override {
    FAIL_POINT("Controller.get_Bounds");
    *r = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) override {
    FAIL_POINT_ARGS("Controller.put_ZoomFactor", "{}", factor);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    FAIL_POINT_ARGS("Controller.MoveFocus", "{}", static_cast<int>(reason));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* window) override {
    FAIL_POINT("Controller.get_ParentWindow");
    *window = container_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    FAIL_POINT("Controller.NotifyParentWindowPositionChanged");
    return S_OK;
  }
  // Only leaves a log entry. The controller and its view live on until their references are
  // released, so a test sees closing in the log and release in the live counts.
  HRESULT STDMETHODCALLTYPE Close() override {
    FAIL_POINT("Controller.Close");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override {
    FAIL_POINT("Controller.get_CoreWebView2");
    // hand_out gives away the reference it gets, so it is passed a copy and webview_ keeps its
    // own.
    return hand_out<ICoreWebView2>(ComPtr<ICoreWebView2>(webview_), webview);
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR c) override {
    FAIL_POINT_ARGS("Controller.put_DefaultBackgroundColor", "{},{},{},{}", c.A, c.R, c.G, c.B);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) override {
    FAIL_POINT_ARGS("Controller.put_AllowExternalDrop", "{}", value ? 1 : 0);
    return S_OK;
  }

 private:
  HWND container_;
  HWND child_ = nullptr;
  ComPtr<ICoreWebView2> webview_;
  BOOL visible_ = TRUE;
  RECT bounds_{};
};

// Completes a creation as configured: now through the message queue, later on request, or
// never (the handler is let go uncalled).
template <typename Handler, typename Object>
void complete_creation(Creation& creation, Handler* handler, std::function<ComPtr<Object>()> make) {
  // Everything the completion needs is captured here, at the time of the call. Changing the
  // configured code or null_object later does not alter a completion that is queued or held.
  auto keep = ComPtr<Handler>::add_ref(handler);
  HRESULT code = creation.code;
  bool null_object = creation.null_object;
  // The object is made when the work runs, not when the host asks. Until a held creation is
  // completed there is no live object to count, and a dropped creation never makes one.
  auto work = [keep, code, null_object, make]() -> HRESULT {
    ComPtr<Object> object = null_object ? ComPtr<Object>() : make();
    // The code and the object are independent: an error code still comes with an object unless
    // null_object is set. The local reference ends after Invoke, so a host that wants to keep the
    // object must add its own.
    return keep->Invoke(code, object.get());
  };
  if (creation.mode == FAKE_CREATE_COMPLETE) {
    deliver([work] { work(); });
  } else if (creation.mode == FAKE_CREATE_HOLD) {
    // One slot per creation kind. A second held request replaces the first, whose handler is then
    // released without a call.
    creation.held = work;
  }
}

// The start of the object tree: controllers, their options, responses and requests come from here.
// Versions 1 to 8 are offered without a withhold key; only 9 and 10 can be taken away. The
// constructor and destructor keep World's pointer to the newest environment in step, without a
// reference.
class FakeEnvironment : public FakeObject<Stub_ICoreWebView2Environment10> {
 public:
  FakeEnvironment()
      : FakeObject("Environment", {{"ICoreWebView2Environment"},
                                   {"ICoreWebView2Environment2"},
                                   {"ICoreWebView2Environment3"},
                                   {"ICoreWebView2Environment4"},
                                   {"ICoreWebView2Environment5"},
                                   {"ICoreWebView2Environment6"},
                                   {"ICoreWebView2Environment7"},
                                   {"ICoreWebView2Environment8"},
                                   {"ICoreWebView2Environment9", "Environment9"},
                                   {"ICoreWebView2Environment10", "Environment10"}}) {
    world().environment = this;
  }
  ~FakeEnvironment() override {
    if (world().environment == this) world().environment = nullptr;
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    FAIL_POINT("Environment.CreateCoreWebView2Controller");
    start(parent, handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) override {
    FAIL_POINT("Environment.CreateCoreWebView2ControllerOptions");
    return hand_out<ICoreWebView2ControllerOptions>(
        upcast<ICoreWebView2ControllerOptions>(make_fake<FakeControllerOptions>()), options);
  }
  // The options object is not looked at, because its setters have already logged what the host
  // chose. From here on the creation runs exactly like one without options; only the log name and
  // failure key differ.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerWithOptions(
      HWND parent, ICoreWebView2ControllerOptions*,
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    FAIL_POINT("Environment.CreateCoreWebView2ControllerWithOptions");
    start(parent, handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override {
    // Logs only status and reason. Headers and body are kept in the FakeResponse, which reads the
    // content stream before this call returns.
    FAIL_POINT_ARGS("Environment.CreateWebResourceResponse", "{},{}", status, narrow(reason));
    return hand_out<ICoreWebView2WebResourceResponse>(
        upcast<ICoreWebView2WebResourceResponse>(
            make_fake<FakeResponse>(content, status, reason, headers)),
        response);
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceRequest(LPCWSTR uri, LPCWSTR method, IStream* post, LPCWSTR headers,
                           ICoreWebView2WebResourceRequest** request) override {
    FAIL_POINT_ARGS("Environment.CreateWebResourceRequest", "{},{},{},{}", narrow(uri),
                    narrow(method), post ? "body" : "no body", narrow(headers));
    // FakeRequest takes the method first, while this call gets the address first. The new request
    // keeps only these two: the log line above is where the header text and the presence of a body
    // show, and the request itself has no headers and a null content stream.
    return hand_out<ICoreWebView2WebResourceRequest>(
        upcast<ICoreWebView2WebResourceRequest>(make_fake<FakeRequest>(
            method ? method : L"", uri ? uri : L"",
            std::vector<std::pair<std::wstring, std::wstring>>{}, ComPtr<IStream>())),
        request);
  }

 private:
  // Shared by both ways of creating a controller, so one configuration in World rules both. The
  // container handle is captured by value, and the controller puts its child window there only
  // when the completion runs.
  void start(HWND container, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    complete_creation<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                      ICoreWebView2Controller>(world().controller_creation, handler, [container] {
      return upcast<ICoreWebView2Controller>(make_fake<FakeController>(container));
    });
  }
};

// A cookie whose getters answer from a spec and whose setters only log. Setting a value therefore
// does not change what the matching getter answers. Getters leave no log entry and fail through
// fail_getter, not through the failures that FAIL_POINT looks up.
class FakeCookie : public FakeObject<Stub_ICoreWebView2Cookie> {
 public:
  explicit FakeCookie(FakeCookieSpec spec)
      : FakeObject("Cookie", {{"ICoreWebView2Cookie"}}), spec_(spec) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* v) override { return text("get_Name", spec_.name, v); }
  HRESULT STDMETHODCALLTYPE get_Value(LPWSTR* v) override {
    return text("get_Value", spec_.value, v);
  }
  HRESULT STDMETHODCALLTYPE get_Domain(LPWSTR* v) override {
    return text("get_Domain", spec_.domain, v);
  }
  HRESULT STDMETHODCALLTYPE get_Path(LPWSTR* v) override { return text("get_Path", spec_.path, v); }
  HRESULT STDMETHODCALLTYPE get_Expires(double* v) override {
    if (fails("get_Expires")) return E_FAIL;
    *v = spec_.expires;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsHttpOnly(BOOL* v) override {
    if (fails("get_IsHttpOnly")) return E_FAIL;
    *v = spec_.http_only;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsSecure(BOOL* v) override {
    if (fails("get_IsSecure")) return E_FAIL;
    *v = spec_.secure;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_SameSite(COREWEBVIEW2_COOKIE_SAME_SITE_KIND* v) override {
    if (fails("get_SameSite")) return E_FAIL;
    *v = static_cast<COREWEBVIEW2_COOKIE_SAME_SITE_KIND>(spec_.same_site);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsSession(BOOL* v) override {
    if (fails("get_IsSession")) return E_FAIL;
    *v = spec_.is_session;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Expires(double v) override {
    // Written as a whole number, so the fraction is dropped: 1700000000.5 logs as 1700000000,
    // which keeps the log text stable.
    FAIL_POINT_ARGS("Cookie.put_Expires", "{}", static_cast<long long>(v));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsHttpOnly(BOOL v) override {
    FAIL_POINT_ARGS("Cookie.put_IsHttpOnly", "{}", v ? 1 : 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsSecure(BOOL v) override {
    FAIL_POINT_ARGS("Cookie.put_IsSecure", "{}", v ? 1 : 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_SameSite(COREWEBVIEW2_COOKIE_SAME_SITE_KIND v) override {
    FAIL_POINT_ARGS("Cookie.put_SameSite", "{}", static_cast<int>(v));
    return S_OK;
  }

 private:
  // Compares the text, not the pointers, and needs the full getter name, such as "get_Path". A
  // null fail_getter lets every getter succeed.
  bool fails(const char* getter) const {
    return spec_.fail_getter && std::string(spec_.fail_getter) == getter;
  }
  // A null field is answered as S_OK with a null string, which differs from both a failing getter
  // and an empty string.
  HRESULT text(const char* getter, const wchar_t* value, LPWSTR* out) {
    if (fails(getter)) return E_FAIL;
    *out = value ? co_string(value) : nullptr;
    return S_OK;
  }
  // A copy of the struct but not of its strings: the characters behind the pointers must stay
  // valid as long as the cookie or a list holding the spec can be used.
  FakeCookieSpec spec_;
};

// Holds the specs rather than cookie objects. It has its own copy of them, so replacing the
// configured cookies does not change a list the host already has.
class FakeCookieList : public FakeObject<Stub_ICoreWebView2CookieList> {
 public:
  explicit FakeCookieList(std::vector<FakeCookieSpec> cookies)
      : FakeObject("CookieList", {{"ICoreWebView2CookieList"}}), cookies_(std::move(cookies)) {}
  HRESULT STDMETHODCALLTYPE get_Count(UINT* count) override {
    FAIL_POINT("CookieList.get_Count");
    *count = static_cast<UINT>(cookies_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT index, ICoreWebView2Cookie** cookie) override {
    FAIL_POINT("CookieList.GetValueAtIndex");
    // Makes a new cookie object per call, so asking twice for one index gives two objects. An
    // index equal to the count is out of range, which makes any index fail on an empty list.
    if (index >= cookies_.size()) return E_INVALIDARG;
    *cookie = upcast<ICoreWebView2Cookie>(make_fake<FakeCookie>(cookies_[index])).detach();
    return S_OK;
  }

 private:
  std::vector<FakeCookieSpec> cookies_;
};

// Keeps no cookies of its own: adding and deleting only log, and GetCookies answers from World, so
// a cookie the host adds does not turn up in a later listing.
class FakeCookieManager : public FakeObject<Stub_ICoreWebView2CookieManager> {
 public:
  FakeCookieManager() : FakeObject("CookieManager", {{"ICoreWebView2CookieManager"}}) {}
  HRESULT STDMETHODCALLTYPE CreateCookie(LPCWSTR name, LPCWSTR value, LPCWSTR domain, LPCWSTR path,
                                         ICoreWebView2Cookie** cookie) override {
    FAIL_POINT_ARGS("CookieManager.CreateCookie", "{},{},{},{}", narrow(name), narrow(value),
                    narrow(domain), narrow(path));
    // The cookie comes back with a zeroed spec, so its text getters answer null. The name, value,
    // domain and path the host passed are found in the log line only.
    FakeCookieSpec spec{};
    *cookie = upcast<ICoreWebView2Cookie>(make_fake<FakeCookie>(spec)).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddOrUpdateCookie(ICoreWebView2Cookie*) override {
    FAIL_POINT("CookieManager.AddOrUpdateCookie");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DeleteCookie(ICoreWebView2Cookie*) override {
    FAIL_POINT("CookieManager.DeleteCookie");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCookies(LPCWSTR uri,
                                       ICoreWebView2GetCookiesCompletedHandler* handler) override {
    // The quotes tell a missing address from an empty one: null logs as GetCookies(null) and an
    // empty string as GetCookies("").
    FAIL_POINT_ARGS("CookieManager.GetCookies", "{}", uri ? "\"" + narrow(uri) + "\"" : "null");
    auto keep = ComPtr<ICoreWebView2GetCookiesCompletedHandler>::add_ref(handler);
    // Mode, code and cookies are taken at the time of the call, so a test can change the settings
    // for the next call while this one is still held.
    int mode = world().cookie_listing;
    HRESULT code = world().cookie_code;
    auto cookies = world().cookies;
    // Leaving here destroys keep, the only reference taken on the handler, without invoking it.
    // The host still sees the call succeed.
    if (mode == FAKE_COOKIES_DROP) return S_OK;
    auto work = [keep, mode, code, cookies]() -> HRESULT {
      ComPtr<ICoreWebView2CookieList> list;
      // Only the null-list mode omits the list. With a failing code the list is still made and
      // passed, so the handler must check the code first.
      if (mode != FAKE_COOKIES_NULL_LIST) {
        list = upcast<ICoreWebView2CookieList>(make_fake<FakeCookieList>(cookies));
      }
      return keep->Invoke(code, list.get());
    };
    if (mode == FAKE_COOKIES_HOLD) {
      // Kept beside the held environment and controller creations but in a slot of its own. A
      // second held listing replaces the first.
      world().cookie_creation.held = work;
    } else {
      deliver([work] { work(); });
    }
    return S_OK;
  }
};

HRESULT FakeWebView::get_CookieManager(ICoreWebView2CookieManager** manager) {
  FAIL_POINT("WebView.get_CookieManager");
  return hand_out<ICoreWebView2CookieManager>(
      upcast<ICoreWebView2CookieManager>(make_fake<FakeCookieManager>()), manager);
}

}  // namespace

// The returned pointer holds the only reference, and the constructor has already made this the
// newest environment in World. The creation mode is not applied here; this always makes an object
// at once.
ComPtr<ICoreWebView2Environment> create_fake_environment() {
  return upcast<ICoreWebView2Environment>(make_fake<FakeEnvironment>());
}

}  // namespace fake_webview2

namespace fake_webview2 {
namespace {

// Keeps what the host wrote in the object itself, so raise_navigation_starting holds on to the
// concrete type and reads it once the handlers have returned.
class NavigationStartingArgs : public FakeObject<Stub_ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit NavigationStartingArgs(std::wstring uri)
      : FakeObject("NavigationStartingArgs", {{"ICoreWebView2NavigationStartingEventArgs"}}),
        uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    FAIL_POINT("NavigationStartingArgs.get_Uri");
    *uri = co_string(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    FAIL_POINT_ARGS("NavigationStartingArgs.put_Cancel", "{}", cancel ? 1 : 0);
    cancel_ = cancel ? 1 : 0;
    return S_OK;
  }
  // -1 means the host never called put_Cancel, which a test can tell from an explicit 0.
  int cancel_ = -1;

 private:
  std::wstring uri_;
};

// Pairs a message with its source address. The two getters fail independently: one that cannot be
// read as text still has a readable source.
class WebMessageArgs : public FakeObject<Stub_ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  WebMessageArgs(std::wstring source, std::wstring message, bool as_string)
      : FakeObject("WebMessageArgs", {{"ICoreWebView2WebMessageReceivedEventArgs"}}),
        source_(std::move(source)),
        message_(std::move(message)),
        as_string_(as_string) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    FAIL_POINT("WebMessageArgs.get_Source");
    *source = co_string(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) override {
    FAIL_POINT("WebMessageArgs.TryGetWebMessageAsString");
    // Comes after the fail point, so the attempt is logged in this case too. A code configured for
    // the call takes precedence over this one.
    if (!as_string_) return E_INVALIDARG;
    *message = co_string(message_);
    return S_OK;
  }

 private:
  std::wstring source_, message_;
  bool as_string_;
};

// The arguments for a request raised by a test; the results go to World for last_response. Its log
// and failure names start with "ResourceArgs." while its live and foreign-release kind is
// "ResourceRequestedArgs".
class ResourceRequestedArgs : public FakeObject<Stub_ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit ResourceRequestedArgs(ComPtr<ICoreWebView2WebResourceRequest> request)
      : FakeObject("ResourceRequestedArgs", {{"ICoreWebView2WebResourceRequestedEventArgs"}}),
        request_(std::move(request)) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    FAIL_POINT("ResourceArgs.get_Request");
    *request = ComPtr<ICoreWebView2WebResourceRequest>(request_).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    FAIL_POINT("ResourceArgs.put_Response");
    // Starts from a zeroed record, which describe needs for its text terminators, and marks the
    // content as absent until a response says otherwise. A null response leaves has_response at 0.
    world().response = {};
    world().response.content_length = -1;
    // The cast is valid only for a response made by FakeEnvironment::CreateWebResourceResponse, so
    // the host must not pass an object of its own.
    if (response) static_cast<FakeResponse*>(response)->describe(world().response);
    // The record was just replaced, so the fact that a deferral was taken earlier has to be
    // written into it again from the member.
    world().response.deferral_taken = deferral_taken_;
    world().response.deferral_completed = completed_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    FAIL_POINT("ResourceArgs.GetDeferral");
    deferral_taken_ = 1;
    // Written straight to the record as well, so a test sees a deferral taken before, or without,
    // any response.
    world().response.deferral_taken = 1;
    *deferral =
        upcast<ICoreWebView2Deferral>(make_fake<FakeDeferral>(&world().response.deferral_completed))
            .detach();
    return S_OK;
  }

 private:
  ComPtr<ICoreWebView2WebResourceRequest> request_;
  int deferral_taken_ = 0;
  int completed_ = 0;
};

// Position and size carry separate flags, and the numbers are answered whatever the flags say. The
// host must ask the flags first: with has_position 0, get_Left still gives the number the test
// passed. These getters neither log nor fail.
class WindowFeatures : public FakeObject<Stub_ICoreWebView2WindowFeatures> {
 public:
  WindowFeatures(bool has_position, UINT32 left, UINT32 top, bool has_size, UINT32 width,
                 UINT32 height)
      : FakeObject("WindowFeatures", {{"ICoreWebView2WindowFeatures"}}),
        has_position_(has_position),
        has_size_(has_size),
        left_(left),
        top_(top),
        width_(width),
        height_(height) {}
  HRESULT STDMETHODCALLTYPE get_HasPosition(BOOL* v) override {
    *v = has_position_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasSize(BOOL* v) override {
    *v = has_size_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Left(UINT32* v) override {
    *v = left_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Top(UINT32* v) override {
    *v = top_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Width(UINT32* v) override {
    *v = width_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Height(UINT32* v) override {
    *v = height_;
    return S_OK;
  }

 private:
  BOOL has_position_, has_size_;
  UINT32 left_, top_, width_, height_;
};

// What the host writes goes to World and not to this object, so new_window_state can still report
// it after the arguments are released, including a deferral completed later.
class NewWindowArgs : public FakeObject<Stub_ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  NewWindowArgs(std::wstring uri, ComPtr<ICoreWebView2WindowFeatures> features)
      : FakeObject("NewWindowArgs", {{"ICoreWebView2NewWindowRequestedEventArgs"}}),
        uri_(std::move(uri)),
        features_(std::move(features)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    FAIL_POINT("NewWindowArgs.get_Uri");
    *uri = co_string(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    FAIL_POINT_ARGS("NewWindowArgs.put_Handled", "{}", handled ? 1 : 0);
    world().new_window_handled = handled ? 1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* webview) override {
    FAIL_POINT("NewWindowArgs.put_NewWindow");
    // Notes only whether a view was given; no reference to it is kept.
    world().new_window_set = webview ? 1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    FAIL_POINT("NewWindowArgs.GetDeferral");
    *deferral =
        upcast<ICoreWebView2Deferral>(make_fake<FakeDeferral>(&world().new_window_completed))
            .detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** features) override {
    FAIL_POINT("NewWindowArgs.get_WindowFeatures");
    *features = ComPtr<ICoreWebView2WindowFeatures>(features_).detach();
    return S_OK;
  }

 private:
  std::wstring uri_;
  ComPtr<ICoreWebView2WindowFeatures> features_;
};

// One download, made by raise_download_starting and kept in World so that raise_download_state can
// change it later. Its names in the log start with "Download.", those of the event arguments with
// "DownloadArgs.".
class DownloadOperation : public FakeObject<Stub_ICoreWebView2DownloadOperation> {
 public:
  DownloadOperation(std::wstring uri)
      : FakeObject("DownloadOperation", {{"ICoreWebView2DownloadOperation"}}),
        uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                             EventRegistrationToken*) override {
    FAIL_POINT("Download.add_StateChanged");
    handlers_.push_back(ComPtr<ICoreWebView2StateChangedEventHandler>::add_ref(handler));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    FAIL_POINT("Download.get_Uri");
    *uri = co_string(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
    FAIL_POINT("Download.get_ResultFilePath");
    *path = co_string(result_path_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* s) override {
    FAIL_POINT("Download.get_State");
    *s = state_;
    return S_OK;
  }
  // Updates state, address and path before any handler runs, because handlers get null event
  // arguments and have to read the news from the operation. The result is that of the last
  // handler, or S_OK without one.
  HRESULT change(int state, std::wstring uri, std::wstring path) {
    state_ = static_cast<COREWEBVIEW2_DOWNLOAD_STATE>(state);
    uri_ = std::move(uri);
    result_path_ = std::move(path);
    HRESULT result = S_OK;
    // A copy, so a handler that registers another one during the call does not disturb the loop.
    auto list = handlers_;
    for (auto& h : list)
      result = h->Invoke(this, nullptr);
    return result;
  }

 private:
  std::wstring uri_;
  std::wstring result_path_;
  COREWEBVIEW2_DOWNLOAD_STATE state_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  std::vector<ComPtr<ICoreWebView2StateChangedEventHandler>> handlers_;
};

// Gives the host the proposed path and the operation, and collects its decisions in World. The
// path the host writes is kept apart from path_, so get_ResultFilePath goes on answering the
// proposal.
class DownloadStartingArgs : public FakeObject<Stub_ICoreWebView2DownloadStartingEventArgs> {
 public:
  DownloadStartingArgs(ComPtr<ICoreWebView2DownloadOperation> operation, std::wstring path)
      : FakeObject("DownloadStartingArgs", {{"ICoreWebView2DownloadStartingEventArgs"}}),
        operation_(std::move(operation)),
        path_(std::move(path)) {}
  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** op) override {
    FAIL_POINT("DownloadArgs.get_DownloadOperation");
    *op = ComPtr<ICoreWebView2DownloadOperation>(operation_).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    FAIL_POINT_ARGS("DownloadArgs.put_Cancel", "{}", cancel ? 1 : 0);
    world().download_cancel = cancel ? 1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
    FAIL_POINT("DownloadArgs.get_ResultFilePath");
    *path = co_string(path_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
    FAIL_POINT_ARGS("DownloadArgs.put_ResultFilePath", "{}", narrow(path));
    // A null path is stored as visible text, so a test can tell it from the empty string that
    // stands for a path never written.
    world().download_path = path ? path : L"(null)";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    FAIL_POINT_ARGS("DownloadArgs.put_Handled", "{}", handled ? 1 : 0);
    world().download_handled = handled ? 1 : 0;
    return S_OK;
  }

 private:
  ComPtr<ICoreWebView2DownloadOperation> operation_;
  std::wstring path_;
};

// Members are open because raise_permission reads the answer from the object after the event.
class PermissionArgs : public FakeObject<Stub_ICoreWebView2PermissionRequestedEventArgs> {
 public:
  explicit PermissionArgs(int kind)
      : FakeObject("PermissionArgs", {{"ICoreWebView2PermissionRequestedEventArgs"}}),
        kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
    FAIL_POINT("PermissionArgs.get_PermissionKind");
    *kind = static_cast<COREWEBVIEW2_PERMISSION_KIND>(kind_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE s) override {
    FAIL_POINT_ARGS("PermissionArgs.put_State", "{}", static_cast<int>(s));
    state_ = s;
    return S_OK;
  }
  int kind_;
  // -1 until the host calls put_State. A put_State that is made to fail leaves it at -1 as well.
  int state_ = -1;
};

// The downcast holds because the FakeWebView constructor is what sets the pointer. It answers null
// when the newest view has been destroyed.
FakeWebView* current() {
  return static_cast<FakeWebView*>(world().webview);
}

// The state of one request of the page engine: the response the host set and whether it
// still holds a deferral.
struct PageRequestState {
  // Stays empty when the host set no response, and done is then called with nothing.
  std::optional<PageResponse> response;
  // Set by GetDeferral during the event. It tells raise_page_request to leave the finish to the
  // deferral instead of finishing at once.
  bool deferred = false;
  bool finished = false;
  std::function<void(std::optional<PageResponse>)> done;

  void finish() {
    // Completing a deferral twice queues two finishes; this lets done run once only.
    if (finished) return;
    finished = true;
    // Moved out before the call, so whatever the callback captured is released when this function
    // returns, even if the deferral still holds the state.
    auto report = std::move(done);
    if (report) report(std::move(response));
  }
};

// The deferral for page-engine requests. It shares the request state instead of counting in World,
// so several requests can be open at once without mixing. If it is released without Complete, done
// is never called.
class PageDeferral : public FakeObject<Stub_ICoreWebView2Deferral> {
 public:
  explicit PageDeferral(std::shared_ptr<PageRequestState> request)
      : FakeObject("Deferral", {{"ICoreWebView2Deferral"}}), request_(std::move(request)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    record("Deferral.Complete");
    // The engine goes on with the request once its deferral is completed.
    auto request = request_;
    // The work holds the state itself, so the host may release the deferral right after Complete.
    // It runs from the message queue of the thread that called Complete, and not inside the call.
    deliver([request] { request->finish(); });
    return S_OK;
  }

 private:
  std::shared_ptr<PageRequestState> request_;
};

// Answers the same interface as ResourceRequestedArgs but writes into the request's own state. It
// only records calls and does not look up failures, so errors configured for "ResourceArgs." names
// do not disturb page traffic.
class PageResourceArgs : public FakeObject<Stub_ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  PageResourceArgs(ComPtr<ICoreWebView2WebResourceRequest> request,
                   std::shared_ptr<PageRequestState> state)
      : FakeObject("ResourceRequestedArgs", {{"ICoreWebView2WebResourceRequestedEventArgs"}}),
        request_(std::move(request)),
        state_(std::move(state)) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    *request = ComPtr<ICoreWebView2WebResourceRequest>(request_).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    record("ResourceArgs.put_Response");
    // Copies the response out at once, so the host may release it afterwards. Setting another
    // response replaces the first; a null one leaves it in place.
    if (response) state_->response = static_cast<FakeResponse*>(response)->page_response();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    record("ResourceArgs.GetDeferral");
    // The new deferral shares state_, which keeps the state alive after these arguments are gone.
    state_->deferred = true;
    *deferral = upcast<ICoreWebView2Deferral>(make_fake<PageDeferral>(state_)).detach();
    return S_OK;
  }

 private:
  ComPtr<ICoreWebView2WebResourceRequest> request_;
  std::shared_ptr<PageRequestState> state_;
};

}  // namespace

// Clears the results of both new windows and downloads, and both raise_new_window and
// raise_download_starting call it. Raising a new window therefore also lets go of the last
// download, after which raise_download_state answers E_FAIL.
void reset_events() {
  world().new_window_handled = -1;
  world().new_window_set = 0;
  world().new_window_completed = 0;
  world().download_cancel = -1;
  world().download_handled = -1;
  world().download_path.clear();
  world().download_operation.reset();
}

// Needs a live web view and a non-null address. cancel_written may be null; otherwise it gets -1,
// 0 or 1.
HRESULT raise_navigation_starting(const wchar_t* uri, int* cancel_written) {
  // Keeps the concrete type, as cancel_ is read below. The event gets an upcast copy of the
  // pointer, a temporary that lives until raise has returned.
  auto args = make_fake<NavigationStartingArgs>(uri);
  HRESULT hr = current()->raise<ICoreWebView2NavigationStartingEventHandler>(
      "NavigationStarting",
      upcast<ICoreWebView2NavigationStartingEventArgs>(ComPtr<NavigationStartingArgs>(args)).get());
  if (cancel_written) *cancel_written = args->cancel_;
  return hr;
}

// Covers the events whose handlers need no details and so get null arguments. The name must match
// one of the four exactly; another name answers E_INVALIDARG without touching the view.
HRESULT raise_simple(const char* event) {
  std::string name = event;
  FakeWebView* w = current();
  // The argument type is spelled out because a bare nullptr gives the template nothing to deduce
  // it from.
  if (name == "ContentLoading")
    return w->raise<ICoreWebView2ContentLoadingEventHandler, IUnknown>(name, nullptr);
  if (name == "NavigationCompleted")
    return w->raise<ICoreWebView2NavigationCompletedEventHandler, IUnknown>(name, nullptr);
  if (name == "DocumentTitleChanged")
    return w->raise<ICoreWebView2DocumentTitleChangedEventHandler, IUnknown>(name, nullptr);
  if (name == "WindowCloseRequested")
    return w->raise<ICoreWebView2WindowCloseRequestedEventHandler, IUnknown>(name, nullptr);
  return E_INVALIDARG;
}

// Both texts must be non-null, even with as_string 0, because strings are built from them before
// the handler is called.
HRESULT raise_web_message(const wchar_t* source, const wchar_t* message, int as_string) {
  auto args = upcast<ICoreWebView2WebMessageReceivedEventArgs>(
      make_fake<WebMessageArgs>(source, message, as_string != 0));
  return current()->raise<ICoreWebView2WebMessageReceivedEventHandler>("WebMessageReceived",
                                                                       args.get());
}

// Raises the event and returns without waiting for the response. A host that took a deferral may
// set its response later, so last_response is meaningful only once the host is done.
HRESULT raise_resource_request(const wchar_t* method, const wchar_t* uri, const FakeHeader* headers,
                               int header_count, const unsigned char* body, int body_length) {
  std::vector<std::pair<std::wstring, std::wstring>> list;
  for (int i = 0; i < header_count; ++i)
    list.emplace_back(headers[i].name, headers[i].value);
  // Results of the previous request go first, so the sizes and the response a test reads belong to
  // this one. The length is set to -1 because 0 would mean an empty body.
  world().body_reads.clear();
  world().response = {};
  world().response.content_length = -1;
  ComPtr<IStream> stream;
  // A null body gives a request without a stream. A body of length 0 with a non-null pointer still
  // gives a stream, whose first read returns nothing.
  if (body)
    stream = upcast<IStream>(make_fake<RecordingStream>(body, body_length, &world().body_reads));
  auto request =
      upcast<ICoreWebView2WebResourceRequest>(make_fake<FakeRequest>(method, uri, list, stream));
  auto args =
      upcast<ICoreWebView2WebResourceRequestedEventArgs>(make_fake<ResourceRequestedArgs>(request));
  return current()->raise<ICoreWebView2WebResourceRequestedEventHandler>("WebResourceRequested",
                                                                         args.get());
}

// Returns a copy, and an empty list when no web view is alive, so the page engine can ask at any
// time.
std::vector<std::wstring> current_document_scripts() {
  FakeWebView* w = current();
  return w ? w->document_scripts : std::vector<std::wstring>{};
}

std::vector<std::wstring> current_resource_filters() {
  FakeWebView* w = current();
  return w ? w->filters : std::vector<std::wstring>{};
}

HRESULT raise_page_request(const std::wstring& method, const std::wstring& uri,
                           const std::vector<std::pair<std::wstring, std::wstring>>& headers,
                           const std::string& body,
                           std::function<void(std::optional<PageResponse>)> done) {
  // Fails before done is stored, so the callback is never called in this case and the caller has
  // to act on the result.
  if (!current()) return E_FAIL;
  auto state = std::make_shared<PageRequestState>();
  state->done = std::move(done);
  ComPtr<IStream> stream;
  // An empty body is passed as no stream at all, so the host sees null content rather than an
  // empty stream.
  if (!body.empty()) {
    stream = ComPtr<IStream>::adopt(SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()),
                                                      static_cast<UINT>(body.size())));
  }
  auto request = upcast<ICoreWebView2WebResourceRequest>(
      make_fake<FakeRequest>(method, uri, headers, std::move(stream)));
  HRESULT hr = S_OK;
  {
    // The inner scope releases the arguments before the request is finished. Unless the host kept
    // a reference, they are gone by the time done runs.
    auto args = upcast<ICoreWebView2WebResourceRequestedEventArgs>(
        make_fake<PageResourceArgs>(request, state));
    hr = current()->raise<ICoreWebView2WebResourceRequestedEventHandler>("WebResourceRequested",
                                                                         args.get());
  }
  // Without a deferral the request goes on as soon as the event has returned.
  if (!state->deferred) state->finish();
  return hr;
}

// Raises the event with the given features. The earlier results are reset first, so -1 in the
// handled state afterwards means that this event's handler did not write it.
HRESULT raise_new_window(const wchar_t* uri, int has_position, UINT32 left, UINT32 top,
                         int has_size, UINT32 width, UINT32 height, int features_fail) {
  reset_events();
  // The failure applies only while the handlers run. A host that asks for the features later,
  // under a deferral, gets them.
  if (features_fail) state().failures["NewWindowArgs.get_WindowFeatures"] = E_FAIL;
  auto features = upcast<ICoreWebView2WindowFeatures>(
      make_fake<WindowFeatures>(has_position != 0, left, top, has_size != 0, width, height));
  auto args =
      upcast<ICoreWebView2NewWindowRequestedEventArgs>(make_fake<NewWindowArgs>(uri, features));
  HRESULT hr = current()->raise<ICoreWebView2NewWindowRequestedEventHandler>("NewWindowRequested",
                                                                             args.get());
  // Removes the entry completely, including one a test had set itself for this name.
  if (features_fail) state().failures.erase("NewWindowArgs.get_WindowFeatures");
  return hr;
}

// Resets first, then stores the new operation, since the reset would drop it again. World's
// reference keeps the operation alive after the event, so later state changes do not depend on the
// host holding it.
HRESULT raise_download_starting(const wchar_t* uri, const wchar_t* proposed_path) {
  reset_events();
  auto operation = upcast<ICoreWebView2DownloadOperation>(make_fake<DownloadOperation>(uri));
  world().download_operation = upcast<IUnknown>(ComPtr<ICoreWebView2DownloadOperation>(operation));
  auto args = upcast<ICoreWebView2DownloadStartingEventArgs>(
      make_fake<DownloadStartingArgs>(operation, proposed_path));
  return current()->raise<ICoreWebView2DownloadStartingEventHandler>("DownloadStarting",
                                                                     args.get());
}

HRESULT raise_download_state(int state, const wchar_t* uri, const wchar_t* result_path) {
  if (!world().download_operation) return E_FAIL;
  // Steps back down the path by which the pointer was converted to IUnknown: first to the
  // interface, then to the class. The slot is filled by raise_download_starting with a
  // DownloadOperation, which makes the unchecked casts valid.
  auto* op = static_cast<DownloadOperation*>(static_cast<ICoreWebView2DownloadOperation*>(
      static_cast<IUnknown*>(world().download_operation.get())));
  return op->change(state, uri, result_path);
}

// Works like raise_navigation_starting: args keeps the concrete type, so state_ can be read after
// the handlers have returned. The kind is passed on as a number without a range check, and
// state_written may be null.
HRESULT raise_permission(int kind, int* state_written) {
  auto args = make_fake<PermissionArgs>(kind);
  HRESULT hr = current()->raise<ICoreWebView2PermissionRequestedEventHandler>(
      "PermissionRequested",
      upcast<ICoreWebView2PermissionRequestedEventArgs>(ComPtr<PermissionArgs>(args)).get());
  if (state_written) *state_written = args->state_;
  return hr;
}

}  // namespace fake_webview2
