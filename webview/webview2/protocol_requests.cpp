/*
 * Serves custom protocols through WebView2 by giving each protocol name an ordinary address under
 * a common scheme and answering the requests made to it. attach_protocol_hooks adds the address
 * filters and moves the protocol table into the request handler, recording the calling thread as
 * the one that answers. For a matching request, on_resource_requested reads it, restores the
 * protocol's own address and passes it to the application with a responder that may answer later.
 * Web messages also reach the application as requests, and navigate_with_headers starts a load
 * with extra headers.
 */
#include "webview/webview2/protocol_requests.h"

#include <vector>

#include "base/native/com_object.h"
#include "webview/header_block.h"
#include "webview/webview2/protocol_response.h"
#include "webview/webview2/ui_thread_release.h"
#include "webview/webview2/window_integration.h"
#include "webview/webview2/windows_error.h"

namespace webview::webview2 {

using base::native::ComPtr;
using base::native::CoTaskString;
using base::native::make_handler;
using base::native::to_wide;
namespace {

constexpr ULONG kBodyChunk = 1024;

// Searching resumes after each hit in the source text, so inserted text is not scanned again even
// when it contains the pattern.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    size_t hit = text.find(from, pos);
    // An empty pattern would be found at pos without moving forward and loop forever, so it ends
    // here and the text comes back unchanged.
    if (hit == std::string_view::npos || from.empty()) break;
    out.append(text.substr(pos, hit - pos)).append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

// What the WebResourceRequested handler owns.
struct ProtocolHookState {
  std::string webview_id;
  std::unordered_map<std::string, ProtocolHandler> protocols;
  std::string scheme;
  ComPtr<abi::ICoreWebView2Environment> environment;
  // The thread that ran attach_protocol_hooks; responders compare against it to choose between
  // answering directly and posting.
  DWORD ui_thread_id = 0;
  HWND container = nullptr;
};

// Reads method, headers and body; a failed call ends the reading with its HRESULT.
struct RawRequest {
  std::string method;
  std::vector<HttpHeader> headers;
  Bytes body;
};

// Each header the iterator yields becomes its own entry with one value, so repeated names stay
// separate. HasCurrentHeader is asked before the first read, which lets an empty collection
// succeed with nothing added.
HRESULT read_headers(abi::ICoreWebView2WebResourceRequest* request, std::vector<HttpHeader>& out) {
  ComPtr<abi::ICoreWebView2HttpRequestHeaders> headers;
  if (HRESULT hr = request->get_Headers(headers.put()); FAILED(hr)) return hr;
  if (!headers) return E_POINTER;
  ComPtr<abi::ICoreWebView2HttpHeadersCollectionIterator> it;
  if (HRESULT hr = headers->GetIterator(it.put()); FAILED(hr)) return hr;
  if (!it) return E_POINTER;
  BOOL has = FALSE;
  if (HRESULT hr = it->get_HasCurrentHeader(&has); FAILED(hr)) return hr;
  while (has) {
    CoTaskString name, value;
    if (HRESULT hr = it->GetCurrentHeader(name.put(), value.put()); FAILED(hr)) return hr;
    out.push_back(HttpHeader{name.utf8(), {value.utf8()}});
    if (HRESULT hr = it->MoveNext(&has); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT read_body(abi::ICoreWebView2WebResourceRequest* request, Bytes& body) {
  ComPtr<IStream> content;
  // A request without readable content, such as a plain GET, counts as having an empty body; only
  // failures after this point make the request bad.
  if (FAILED(request->get_Content(content.put())) || !content) return S_OK;
  unsigned char buffer[kBodyChunk];
  for (;;) {
    ComPtr<IStream> stream;
    if (HRESULT hr = content.query(stream); FAILED(hr)) return hr;
    ULONG read = 0;
    HRESULT hr = stream->Read(buffer, kBodyChunk, &read);
    if (FAILED(hr)) return hr;
    // Only a read of zero bytes ends the body, a short one does not. With full reads, a 2500-byte
    // body arrives as 1024, 1024 and 452 bytes, then 0.
    if (read == 0) return S_OK;
    body.insert(body.end(), buffer, buffer + read);
  }
}

HRESULT read_request(abi::ICoreWebView2WebResourceRequest* request, RawRequest& out) {
  CoTaskString method;
  if (HRESULT hr = request->get_Method(method.put()); FAILED(hr)) return hr;
  out.method = method.utf8();
  if (HRESULT hr = read_headers(request, out.headers); FAILED(hr)) return hr;
  return read_body(request, out.body);
}

// Runs before a deferral is taken, so the response has to be set while the event call is still
// active.
HRESULT answer_bad_request(const ProtocolHookState& state,
                           abi::ICoreWebView2WebResourceRequestedEventArgs* args) {
  auto response = bad_request_response(state.environment.get());
  if (!response) return response.error();
  return args->put_Response(response->get());
}

HRESULT on_resource_requested(ProtocolHookState& state,
                              abi::ICoreWebView2WebResourceRequestedEventArgs* args) {
  if (!args) return S_OK;
  ComPtr<abi::ICoreWebView2WebResourceRequest> request;
  if (HRESULT hr = args->get_Request(request.put()); FAILED(hr)) return hr;
  if (!request) return E_POINTER;
  CoTaskString uri;
  if (HRESULT hr = request->get_Uri(uri.put()); FAILED(hr)) return hr;
  const std::string address = uri.utf8();

  const std::pair<const std::string, ProtocolHandler>* match = nullptr;
  for (const auto& entry : state.protocols) {
    if (protocol_prefix_matches(address, state.scheme, entry.first)) {
      // The pointer stays valid through the call because the table is not changed once the handler
      // owns it.
      match = &entry;
      break;
    }
  }
  // Returning without setting a response leaves the request to the engine's normal loading.
  if (!match) return S_OK;

  RawRequest raw;
  if (FAILED(read_request(request.get(), raw))) return answer_bad_request(state, args);
  auto record =
      make_http_request(raw.method, protocol_request_uri(address, state.scheme, match->first),
                        raw.headers, std::move(raw.body));
  if (!record) return answer_bad_request(state, args);

  // The deferral keeps the event open after this function returns, so the handler may answer later
  // or from another thread. If none can be had, the reference stays null and
  // send_protocol_response skips completing it.
  ComPtr<abi::ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(deferral.put()))) deferral.reset();
  auto responder = make_protocol_responder(
      state.environment, ComPtr<abi::ICoreWebView2WebResourceRequestedEventArgs>::add_ref(args),
      state.ui_thread_id, std::move(deferral), state.container);
  match->second(state.webview_id, std::move(*record), std::move(responder));
  return S_OK;
}

}  // namespace

std::string protocol_host_prefix(std::string_view scheme, std::string_view name) {
  std::string out;
  out.reserve(scheme.size() + name.size() + 4);
  out.append(scheme).append("://").append(name).push_back('.');
  return out;
}

// Tests for the same prefix that protocol_host_prefix builds, but strips it piece by piece without
// allocating. The comparison is case-sensitive.
bool protocol_prefix_matches(std::string_view address, std::string_view scheme,
                             std::string_view name) {
  if (!address.starts_with(scheme)) return false;
  address.remove_prefix(scheme.size());
  if (!address.starts_with("://")) return false;
  address.remove_prefix(3);
  if (!address.starts_with(name)) return false;
  address.remove_prefix(name.size());
  return !address.empty() && address.front() == '.';
}

// Replaces throughout the address, not just at its start, so a prefixed address inside a query
// string is converted too.
std::string protocol_request_uri(std::string_view address, std::string_view scheme,
                                 std::string_view name) {
  std::string to(name);
  to.append("://");
  return replace_all(address, protocol_host_prefix(scheme, name), to);
}

std::string protocol_url_for_navigation(std::string_view url, std::string_view scheme,
                                        std::string_view name) {
  std::string from(name);
  from.append("://");
  return replace_all(url, from, protocol_host_prefix(scheme, name));
}

ComPtr<abi::ICoreWebView2WebMessageReceivedEventHandler> web_message_handler(
    MessageHandler on_message) {
  return make_handler<abi::ICoreWebView2WebMessageReceivedEventHandler>(
      [on_message = std::move(on_message)](
          abi::ICoreWebView2*, abi::ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
        // Without a message handler the event is accepted and nothing is read.
        if (!args || !on_message) return S_OK;
        CoTaskString source, message;
        if (HRESULT hr = args->get_Source(source.put()); FAILED(hr)) return hr;
        // Fails when the page posted something other than a string; the error goes back to the
        // engine and the message handler is not called.
        if (HRESULT hr = args->TryGetWebMessageAsString(message.put()); FAILED(hr)) return hr;
        std::string text = message.utf8();
        // The page's address becomes the request address and the message text, as UTF-8 bytes, its
        // body, even though the method is GET.
        auto request = make_http_request("GET", source.utf8(), {}, Bytes(text.begin(), text.end()));
        // A source address the message model refuses cannot become a request: dropped.
        if (request) on_message(std::move(*request));
        return S_OK;
      });
}

std::expected<void, WebViewError> attach_protocol_hooks(abi::ICoreWebView2* webview,
                                                        abi::ICoreWebView2Environment* environment,
                                                        HWND container, std::string webview_id,
                                                        const std::string& scheme,
                                                        WebViewOptions& options) {
  auto core = ComPtr<abi::ICoreWebView2>::add_ref(webview);
  ComPtr<abi::ICoreWebView2_22> core22;
  // The newer interface lets the filter also cover requests made by workers; runtimes without it
  // fall back to the plain filter.
  bool with_kinds = SUCCEEDED(core.query(core22));
  for (const auto& [name, handler] : options.protocols) {
    std::wstring filter = to_wide(protocol_host_prefix(scheme, name) + "*");
    HRESULT hr = with_kinds ? core22->AddWebResourceRequestedFilterWithRequestSourceKinds(
                                  filter.c_str(), abi::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                                  abi::COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL)
                            : core->AddWebResourceRequestedFilter(
                                  filter.c_str(), abi::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    // Stops before the table is moved, so on this failure the options still hold their protocols,
    // though filters added earlier remain.
    if (FAILED(hr)) return std::unexpected(webview2_error(hr));
  }
  // Must follow the filter loop, which still reads the names from the options.
  ProtocolHookState state{std::move(webview_id),
                          std::move(options.protocols),
                          scheme,
                          ComPtr<abi::ICoreWebView2Environment>::add_ref(environment),
                          GetCurrentThreadId(),
                          container};
  // A moved-from map has unspecified contents; clearing makes it certainly empty for later readers
  // of the options.
  options.protocols.clear();
  // The lambda owns the state, so the protocol table lives as long as the engine keeps the handler
  // registered.
  auto handler = make_handler<abi::ICoreWebView2WebResourceRequestedEventHandler>(
      [state = std::move(state)](abi::ICoreWebView2*,
                                 abi::ICoreWebView2WebResourceRequestedEventArgs* args) mutable {
        return on_resource_requested(state, args);
      });
  abi::EventRegistrationToken token{};
  if (HRESULT hr = core->add_WebResourceRequested(handler.get(), &token); FAILED(hr)) {
    return std::unexpected(webview2_error(hr));
  }
  install_posted_task_hook(container);
  // Answers and unanswered requests carry engine references to other threads; they come back
  // here to be released.
  prepare_thread_for_releases();
  return {};
}

std::expected<void, WebViewError> navigate_with_headers(abi::ICoreWebView2* webview,
                                                        abi::ICoreWebView2Environment* environment,
                                                        const std::string& url,
                                                        const HttpHeaders& headers) {
  std::wstring block = to_wide(header_block(headers));
  ComPtr<abi::ICoreWebView2Environment9> env9;
  // Both this interface and the later ICoreWebView2_10 are optional in the runtime; lacking either
  // is reported as an error before any navigation starts.
  if (HRESULT hr = ComPtr<abi::ICoreWebView2Environment>::add_ref(environment).query(env9);
      FAILED(hr)) {
    return std::unexpected(webview2_error(hr));
  }
  ComPtr<abi::ICoreWebView2WebResourceRequest> request;
  std::wstring wide_url = to_wide(url);
  HRESULT hr = env9->CreateWebResourceRequest(wide_url.c_str(), L"GET", nullptr, block.c_str(),
                                              request.put());
  if (FAILED(hr) || !request) return {};
  ComPtr<abi::ICoreWebView2_10> core10;
  if (HRESULT qi = ComPtr<abi::ICoreWebView2>::add_ref(webview).query(core10); FAILED(qi)) {
    return std::unexpected(webview2_error(qi));
  }
  if (HRESULT nav = core10->NavigateWithWebResourceRequest(request.get()); FAILED(nav)) {
    return std::unexpected(webview2_error(nav));
  }
  return {};
}

}  // namespace webview::webview2
