/*
 * Loads pages and makes page calls without running script, and appends what happens to a JSON log.
 * A navigation is answered by the host when a resource filter matches, or else by a loopback GET,
 * and a response from either ends in finish_load, which stores the document and its content
 * policy. Page calls arrive as WM_COPYDATA, are queued with deliver, and use the stored document
 * to choose between an HTTP request and a page message. The order matters: the control window
 * exists only after the first navigation, and a call made before a document has loaded is logged
 * as failed.
 */
#include "tests/windows/fake_webview2/fake_page_engine.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// winsock2.h before windows.h, which the other headers include.
#include <windows.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf16.h"
#include "tests/windows/fake_webview2/fake_events.h"
#include "tests/windows/fake_webview2/fake_objects.h"

namespace fake_webview2 {
namespace {

using nlohmann::json;

constexpr const wchar_t* CONTROL_CLASS = L"FakeWebView2PageControl";
// The sender must put this value in dwData; control_proc refuses a message with another one.
constexpr ULONG_PTR PAGE_CALL_DATA = 1;

std::string utf8(std::wstring_view text) {
  return base::wide_to_utf8(text);
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The parameter is unsigned because std::tolower is undefined for negative values, which a plain
  // char above 127 can be.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// Reads the variable once, on the first call, so later changes to it go unseen. A result of 0
// means unset or empty, and one of 1024 or more means the value did not fit; both leave the log
// off.
const std::optional<std::wstring>& log_path() {
  static const std::optional<std::wstring> path = []() -> std::optional<std::wstring> {
    wchar_t buffer[1024]{};
    const DWORD n = GetEnvironmentVariableW(L"FAKE_WEBVIEW2_PAGE_LOG", buffer, 1024);
    if (n == 0 || n >= 1024) return std::nullopt;
    return std::wstring(buffer, n);
  }();
  return path;
}

void write_log(const json& entry) {
  if (!log_path()) return;
  // Opening and closing the file around each entry lets a test in another process read the entry
  // as soon as this function returns.
  FILE* file = _wfopen(log_path()->c_str(), L"ab");
  if (!file) return;
  // A response body may hold bytes that are not UTF-8, on which dump would throw by default; the
  // replace handler substitutes them. Line breaks inside strings come out escaped, so an entry
  // stays on one line.
  const std::string line = entry.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

// ----------------------------------------------------------------------------- addresses

struct Address {
  std::string scheme;
  std::string host;
  int port = 0;
  std::string path;  // from the first '/' on, query included; "/" when empty

  std::string origin() const {
    const bool default_port =
        (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
    return scheme + "://" + host + (default_port ? "" : ":" + std::to_string(port));
  }
};

int default_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return 0;
}

std::optional<Address> parse_address(std::string_view url) {
  const auto colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  Address out;
  out.scheme = lower(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 3);
  const auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  out.path = end == std::string_view::npos ? "/" : std::string(rest.substr(end));
  if (out.path.front() != '/') out.path.insert(0, "/");
  out.path = out.path.substr(0, out.path.find('#'));
  const auto port = authority.rfind(':');
  out.port = default_port(out.scheme);
  if (port != std::string_view::npos) {
    // std::stoi throws on an empty, non-numeric or too large port, and the whole address is then
    // refused.
    try {
      out.port = std::stoi(std::string(authority.substr(port + 1)));
    } catch (...) {
      return std::nullopt;
    }
    authority = authority.substr(0, port);
  }
  if (authority.empty()) return std::nullopt;
  out.host = lower(authority);
  return out;
}

// The resource filters of the engine: '*' stands for any run of characters.
bool filter_matches(std::wstring_view pattern, std::wstring_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == L'*') {
    // Tries the shortest run first, the empty one included. For "*c" against "bc", skip 0 compares
    // 'c' with 'b' and fails, and skip 1 leaves "c" against "c" and matches.
    for (size_t skip = 0; skip <= text.size(); ++skip) {
      if (filter_matches(pattern.substr(1), text.substr(skip))) return true;
    }
    return false;
  }
  return !text.empty() && pattern.front() == text.front() &&
         filter_matches(pattern.substr(1), text.substr(1));
}

// ----------------------------------------------------------------------------- content policy

std::string header_value(const std::string& block, std::string_view name) {
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find('\n', start);
    if (end == std::string::npos) end = block.size();
    std::string_view line(block.data() + start, end - start);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && lower(trim(line.substr(0, colon))) == name) {
      return std::string(trim(line.substr(colon + 1)));
    }
    start = end + 1;
  }
  return {};
}

bool host_matches(std::string_view pattern, std::string_view host) {
  if (pattern.starts_with("*.")) {
    // The suffix keeps its dot, so "*.example.com" admits "a.example.com" but neither
    // "example.com" nor "badexample.com".
    const std::string_view suffix = pattern.substr(1);
    return host.size() > suffix.size() && host.ends_with(suffix);
  }
  return pattern == host;
}

// One source of a policy directive against the address a page connects to.
bool source_allows(std::string_view source, const Address& document, const Address& target) {
  // The source must not be empty, since back() and front() below need a character;
  // policy_allows_connection skips empty ones. A false result refuses by this source only, and the
  // caller goes on to the next.
  const std::string token = lower(source);
  if (token == "'none'") return false;
  if (token == "'self'") return target.origin() == document.origin();
  if (token == "*") return target.scheme == "http" || target.scheme == "https";
  // A bare scheme such as "https:" admits all hosts and ports of that scheme.
  if (token.back() == ':' && token.find('/') == std::string::npos) {
    return target.scheme == token.substr(0, token.size() - 1);
  }
  if (token.front() == '\'') return false;  // nonces, hashes and keywords name no address
  std::string_view rest = token;
  // A source without a scheme takes the document's.
  std::string scheme = document.scheme;
  if (const auto colon = rest.find("://"); colon != std::string_view::npos) {
    scheme = std::string(rest.substr(0, colon));
    rest.remove_prefix(colon + 3);
  }
  // A policy for http also admits the same host over https.
  if (scheme != target.scheme && !(scheme == "http" && target.scheme == "https")) return false;
  std::string_view host = rest.substr(0, rest.find('/'));
  int port = default_port(target.scheme);
  if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    const std::string_view digits = host.substr(colon + 1);
    host = host.substr(0, colon);
    if (digits != "*") {
      try {
        port = std::stoi(std::string(digits));
      } catch (...) {
        return false;
      }
    } else {
      // Taking the target's port makes the comparison below hold for any port.
      port = target.port;
    }
  }
  return host_matches(host, target.host) && port == target.port;
}

// Whether the document's content policy lets it connect to `target` (connect-src, or
// default-src when the policy names no connect-src).
bool policy_allows_connection(const std::string& policy, const Address& document,
                              const Address& target) {
  // Optionals tell an absent directive from one without sources: a bare "connect-src" is stored as
  // an empty string and refuses all connections instead of falling back to default-src. The first
  // of repeated directives counts.
  std::optional<std::string> connect;
  std::optional<std::string> fallback;
  std::string_view rest = policy;
  while (!rest.empty()) {
    const auto end = rest.find(';');
    const std::string_view directive = trim(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const auto gap = directive.find(' ');
    const std::string name = lower(directive.substr(0, gap));
    const std::string sources(gap == std::string_view::npos ? "" : directive.substr(gap + 1));
    if (name == "connect-src" && !connect) connect = sources;
    if (name == "default-src" && !fallback) fallback = sources;
  }
  const std::optional<std::string>& sources = connect ? connect : fallback;
  // A policy with neither directive does not restrict connections, and an empty policy, as from a
  // response without the header, ends here too.
  if (!sources) return true;
  std::string_view list = *sources;
  while (!list.empty()) {
    const auto gap = list.find(' ');
    const std::string_view source = trim(list.substr(0, gap));
    list = gap == std::string_view::npos ? std::string_view() : list.substr(gap + 1);
    if (!source.empty() && source_allows(source, document, target)) return true;
  }
  return false;
}

// ----------------------------------------------------------------------------- network

bool is_loopback(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost";
}

// A GET over the network, for loopback addresses only: the test's stub servers.
std::optional<PageResponse> http_get(const Address& address) {
  // Winsock must be started before the first socket call; the static does it once and remembers
  // whether it worked.
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) return std::nullopt;
  SOCKET connection = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (connection == INVALID_SOCKET) return std::nullopt;
  // Ten seconds for each recv, not for the whole response.
  DWORD limit = 10000;
  setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit),
             sizeof(limit));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<u_short>(address.port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string received;
  if (connect(connection, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0) {
    // "Connection: close" makes the server end the connection after the body, which is how the
    // read loop learns that the response is complete.
    const std::string request = "GET " + address.path + " HTTP/1.1\r\nHost: " + address.host + ":" +
                                std::to_string(address.port) +
                                "\r\nAccept: text/html\r\nConnection: close\r\n\r\n";
    send(connection, request.data(), static_cast<int>(request.size()), 0);
    char buffer[4096];
    for (;;) {
      const int got = recv(connection, buffer, sizeof(buffer), 0);
      // 0 means the server closed, a negative result an error or the timeout; what arrived until
      // then is kept.
      if (got <= 0) break;
      received.append(buffer, static_cast<size_t>(got));
    }
  }
  closesocket(connection);
  // A failed connect leaves `received` empty, which is refused here, after the socket has been
  // closed.
  const auto head_end = received.find("\r\n\r\n");
  if (!received.starts_with("HTTP/") || head_end == std::string::npos) return std::nullopt;
  PageResponse response;
  const auto first_line = received.find("\r\n");
  // In "HTTP/1.1 200 OK" the first space is at 8, so the three characters from 9 on are the
  // status.
  const auto space = received.find(' ');
  try {
    response.status = std::stoi(received.substr(space + 1, 3));
  } catch (...) {
    return std::nullopt;
  }
  response.headers = base::utf8_to_wide(received.substr(first_line + 2, head_end - first_line - 2));
  response.body = received.substr(head_end + 4);
  return response;
}

// ----------------------------------------------------------------------------- documents

// The document shown in the web view, as far as page calls need it.
struct Document {
  std::wstring uri;
  std::string policy;
};

// Empty until the first successful load. A failed navigation leaves the previous document in
// place, and page calls still come from it.
std::optional<Document>& document() {
  static std::optional<Document> current;
  return current;
}

std::string title_of(const std::string& html) {
  // Matches a plain title tag only: one with attributes or with a '<' in its text yields an empty
  // title.
  static const std::regex title("<title>([^<]*)</title>", std::regex::icase);
  std::smatch match;
  return std::regex_search(html, match, title) ? match[1].str() : std::string();
}

void finish_load(const std::wstring& uri, const char* via, std::optional<PageResponse> response) {
  if (!response) {
    write_log({{"event", "navigation-failed"}, {"uri", utf8(uri)}, {"reason", "no response"}});
    return;
  }
  const std::string headers = utf8(response->headers);
  // Source and title are each stored before the event that announces them, so that its handlers
  // read the new value.
  world().source = uri;
  raise_simple("ContentLoading");
  document() = Document{uri, header_value(headers, "content-security-policy")};
  world().title = base::utf8_to_wide(title_of(response->body));
  raise_simple("DocumentTitleChanged");
  raise_simple("NavigationCompleted");
  // Logged last, so a test that sees this entry knows the load's events have been raised.
  write_log({{"event", "document"},
             {"uri", utf8(uri)},
             {"via", via},
             {"status", response->status},
             {"headers", headers},
             {"body", response->body}});
}

// ----------------------------------------------------------------------------- page calls

// A value the page API script was given when the host added it to the page.
std::optional<std::string> page_api_constant(const char* name) {
  // The name goes into the pattern unescaped, so it must hold no regex characters. The script has
  // to spell the line exactly, as in "const IPC_BASE = 'x';", which gives "x"; the first script
  // that matches wins.
  const std::regex pattern(std::string("const ") + name + " = '([^']*)';");
  for (const auto& script : current_document_scripts()) {
    const std::string text = utf8(script);
    std::smatch match;
    if (std::regex_search(text, match, pattern)) return match[1].str();
  }
  return std::nullopt;
}

std::uint32_t next_callback_id() {
  // A page call takes two numbers, so the first call gets 1000 and 1001 and the next one 1002 and
  // 1003.
  static std::uint32_t next = 1000;
  return next++;
}

void page_call(const std::string& command, const json& args) {
  const auto key = page_api_constant("INVOKE_KEY");
  const auto base_address = page_api_constant("IPC_BASE");
  const std::optional<Document>& shown = document();
  if (!key || !base_address || !shown) {
    write_log({{"event", "page-call-failed"},
               {"command", command},
               {"reason", !shown ? "no document" : "the page API is not in the page"}});
    return;
  }
  const std::uint32_t callback = next_callback_id();
  const std::uint32_t error = next_callback_id();
  // If either address fails to parse, the call goes out as a page message.
  const auto from = parse_address(utf8(shown->uri));
  const auto to = parse_address(*base_address + "/" + command);
  // The page API tries the HTTP form first; a content policy that refuses the connection
  // makes it post a page message instead.
  const bool over_http = from && to && policy_allows_connection(shown->policy, *from, *to);
  // Written before the call is raised, so that a test learns the two ids before it looks for the
  // answer that carries them.
  write_log({{"event", "page-call"},
             {"command", command},
             {"callback", callback},
             {"error", error},
             {"via", over_http ? "http" : "message"}});
  if (!over_http) {
    const json message = {{"cmd", command},
                          {"callback", callback},
                          {"error", error},
                          {"payload", args},
                          {"invokeKey", *key}};
    raise_web_message(shown->uri.c_str(), base::utf8_to_wide(message.dump()).c_str(), 1);
    return;
  }
  const std::vector<std::pair<std::wstring, std::wstring>> headers = {
      {L"Content-Type", L"application/json"},
      {L"Hostkit-Callback", std::to_wstring(callback)},
      {L"Hostkit-Error", std::to_wstring(error)},
      {L"Hostkit-Invoke-Key", base::utf8_to_wide(*key)},
      {L"Origin", base::utf8_to_wide(from->origin())}};
  // The callback captures by value because the answer may come after page_call has returned.
  // Without a response the entry has no status, which program_test.cpp reads as 0 and so as a
  // failed call.
  raise_page_request(
      L"POST", base::utf8_to_wide(*base_address + "/" + command), headers, args.dump(),
      [command, callback](std::optional<PageResponse> response) {
        json entry = {{"event", "page-call-answer"}, {"command", command}, {"callback", callback}};
        if (response) {
          entry["status"] = response->status;
          entry["headers"] = utf8(response->headers);
          entry["body"] = response->body;
        }
        write_log(entry);
      });
}

void run_control_text(const std::string& text) {
  // With exceptions turned off, malformed text gives a discarded value, which is then logged as
  // refused.
  const json command = json::parse(text, nullptr, false);
  if (command.is_discarded() || !command.contains("call") || !command["call"].is_string()) {
    write_log({{"event", "control-refused"}, {"text", text}});
    return;
  }
  page_call(command["call"].get<std::string>(), command.value("args", json::object()));
}

LRESULT CALLBACK control_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (!data || data->dwData != PAGE_CALL_DATA || !data->lpData) return FALSE;
    // Copied because the sender's data is valid only while this message is being handled. The
    // length comes from cbData, so the text needs no terminator.
    std::string text(static_cast<const char*>(data->lpData), data->cbData);
    // The sender waits only until the call is queued; the page makes it afterwards.
    deliver([text] {
      // Turns an exception into a log entry instead of letting it escape into whatever runs the
      // queue.
      try {
        run_control_text(text);
      } catch (...) {
        write_log({{"event", "control-failed"}, {"text", text}});
      }
    });
    // Tells the sender that the call was accepted, not that it succeeded.
    return TRUE;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Messages go to the thread that creates the window, so the first navigation must come from a
// thread that runs a message loop. If creation fails, the handle stays null and the next
// navigation tries again.
void ensure_control_window() {
  static HWND window = nullptr;
  if (window != nullptr) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = control_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = CONTROL_CLASS;
  RegisterClassExW(&wc);
  window = CreateWindowExW(0, CONTROL_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           wc.hInstance, nullptr);
}

}  // namespace

bool page_engine_enabled() {
  return log_path().has_value();
}

void page_engine_navigate(const std::wstring& uri) {
  ensure_control_window();
  // Only a 1 cancels; the -1 left when no handler sets it lets the load go on.
  int cancel = -1;
  raise_navigation_starting(uri.c_str(), &cancel);
  write_log({{"event", "navigation-starting"}, {"uri", utf8(uri)}, {"cancelled", cancel == 1}});
  if (cancel == 1) return;
  // The first matching filter settles it: one request is raised even when several match, and the
  // network is not tried afterwards.
  for (const auto& filter : current_resource_filters()) {
    if (!filter_matches(filter, uri)) continue;
    raise_page_request(L"GET", uri, {{L"Accept", L"text/html"}}, {},
                       [uri](std::optional<PageResponse> response) {
                         finish_load(uri, "protocol", std::move(response));
                       });
    return;
  }
  const auto address = parse_address(utf8(uri));
  if (address && address->scheme == "http" && is_loopback(address->host)) {
    // Blocks the calling thread until the server has answered or a wait has timed out.
    finish_load(uri, "network", http_get(*address));
    return;
  }
  write_log({{"event", "navigation-failed"},
             {"uri", utf8(uri)},
             {"reason", "only the host's protocols and loopback http addresses load here"}});
}

void page_engine_script_run(const std::wstring& script) {
  // Answers to calls made by page message come back as callback scripts, so a test finds them in
  // this entry.
  write_log({{"event", "script"}, {"text", utf8(script)}});
}

}  // namespace fake_webview2
