/*
 * Stores, removes and lists WebView2 cookies, converting between CookieRecord and the COM cookie
 * object. Storing and removing share with_cookie, which fetches the manager, builds a cookie and
 * applies one manager call. Both listing functions go through query_cookies, which starts an
 * asynchronous request and dispatches messages until the completion handler has sent the converted
 * list. Expiry times cross the COM boundary as Unix seconds, so the file carries its own calendar
 * arithmetic, valid for dates before 1970 too.
 */
#include "webview/webview2/cookies.h"

#include <chrono>
#include <cmath>

#include "base/native/com_object.h"
#include "webview/webview2/message_wait.h"
#include "webview/webview2/windows_error.h"

namespace webview::webview2 {

using base::native::ComPtr;
using base::native::CoTaskString;
using base::native::make_handler;
using base::native::to_wide;
namespace {

using CookieList = std::vector<CookieRecord>;
using Channel = ResultChannel<Outcome<CookieList>>;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last in its year.
  y -= m <= 2;
  // Rounds the 400-year era down for negative years as well: y = -1 gives -400 / 400 = -1, which
  // keeps yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, from 0. For March the unsigned sum m + -3 wraps round to 0, as
  // intended.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 moves day 0 to 1970-01-01. That date gives era 4, yoe 369,
  // doy 306 and doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Rounds toward negative infinity, where plain division truncates: for -1 and 86400 the quotient
// is 0 with remainder -1, so the answer is -1. The divisor must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The manager is reached through ICoreWebView2_2, so a runtime without that interface ends in an
// error here, before any cookie work starts.
std::expected<ComPtr<abi::ICoreWebView2CookieManager>, WebViewError> cookie_manager(
    const HostedWebView& webview) {
  ComPtr<abi::ICoreWebView2_2> core2;
  if (HRESULT hr = webview.webview.query(core2); FAILED(hr)) {
    return std::unexpected(webview2_error(hr));
  }
  ComPtr<abi::ICoreWebView2CookieManager> manager;
  if (HRESULT hr = core2->get_CookieManager(manager.put()); FAILED(hr)) {
    return std::unexpected(webview2_error(hr));
  }
  if (!manager) return std::unexpected(empty_windows_error());
  return manager;
}

std::expected<ComPtr<abi::ICoreWebView2Cookie>, WebViewError> build_webview2_cookie(
    abi::ICoreWebView2CookieManager* manager, const CookieRecord& record) {
  std::string_view domain = record.domain ? std::string_view(*record.domain) : "";
  // Removes a single leading dot, so the manager receives the bare host name. A missing domain or
  // path is passed on as an empty string.
  if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
  std::wstring name = to_wide(record.name), value = to_wide(record.value),
               wide_domain = to_wide(domain), path = to_wide(record.path.value_or(""));
  ComPtr<abi::ICoreWebView2Cookie> cookie;
  if (HRESULT hr = manager->CreateCookie(name.c_str(), value.c_str(), wide_domain.c_str(),
                                         path.c_str(), cookie.put());
      FAILED(hr)) {
    return std::unexpected(webview2_error(hr));
  }
  if (!cookie) return std::unexpected(empty_windows_error());
  auto fail = [](HRESULT hr) { return std::unexpected(webview2_error(hr)); };
  // max_age wins over expires when both are set. A CookieSession expiry leaves this empty, so
  // put_Expires is not called and the cookie stays a session cookie.
  std::optional<std::int64_t> expires;
  if (record.max_age) {
    auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    expires = expiry_from_max_age(now, *record.max_age);
  } else if (record.expires) {
    if (auto* at = std::get_if<CookieDateTime>(&*record.expires)) expires = unix_time(*at);
  }
  if (expires) {
    if (HRESULT hr = cookie->put_Expires(static_cast<double>(*expires)); FAILED(hr))
      return fail(hr);
  }
  // The flags and same_site are written only when the record holds a value; otherwise the cookie
  // keeps what CreateCookie gave it.
  if (record.http_only) {
    if (HRESULT hr = cookie->put_IsHttpOnly(*record.http_only); FAILED(hr)) return fail(hr);
  }
  if (record.same_site) {
    auto kind =
        *record.same_site == CookieSameSite::Strict ? abi::COREWEBVIEW2_COOKIE_SAME_SITE_KIND_STRICT
        : *record.same_site == CookieSameSite::Lax  ? abi::COREWEBVIEW2_COOKIE_SAME_SITE_KIND_LAX
                                                    : abi::COREWEBVIEW2_COOKIE_SAME_SITE_KIND_NONE;
    if (HRESULT hr = cookie->put_SameSite(kind); FAILED(hr)) return fail(hr);
  }
  if (record.secure) {
    if (HRESULT hr = cookie->put_IsSecure(*record.secure); FAILED(hr)) return fail(hr);
  }
  return cookie;
}

// Copies the fields one by one and gives up at the first getter that fails, answering the raw
// HRESULT instead of a partly filled record.
std::expected<CookieRecord, HRESULT> read_webview2_cookie(abi::ICoreWebView2Cookie* cookie) {
  CookieRecord record;
  auto text = [](auto getter, std::string& out) -> HRESULT {
    CoTaskString value;
    HRESULT hr = getter(value.put());
    if (SUCCEEDED(hr)) out = value.utf8();
    return hr;
  };
  std::string domain, path;
  if (HRESULT hr = text([&](LPWSTR* v) { return cookie->get_Name(v); }, record.name); FAILED(hr)) {
    return std::unexpected(hr);
  }
  if (HRESULT hr = text([&](LPWSTR* v) { return cookie->get_Value(v); }, record.value);
      FAILED(hr)) {
    return std::unexpected(hr);
  }
  if (HRESULT hr = text([&](LPWSTR* v) { return cookie->get_Domain(v); }, domain); FAILED(hr)) {
    return std::unexpected(hr);
  }
  if (HRESULT hr = text([&](LPWSTR* v) { return cookie->get_Path(v); }, path); FAILED(hr)) {
    return std::unexpected(hr);
  }
  record.domain = std::move(domain);
  record.path = std::move(path);
  BOOL flag = FALSE;
  if (HRESULT hr = cookie->get_IsHttpOnly(&flag); FAILED(hr)) return std::unexpected(hr);
  record.http_only = flag != 0;
  if (HRESULT hr = cookie->get_IsSecure(&flag); FAILED(hr)) return std::unexpected(hr);
  record.secure = flag != 0;
  abi::COREWEBVIEW2_COOKIE_SAME_SITE_KIND kind{};
  if (HRESULT hr = cookie->get_SameSite(&kind); FAILED(hr)) return std::unexpected(hr);
  record.same_site = kind == abi::COREWEBVIEW2_COOKIE_SAME_SITE_KIND_STRICT ? CookieSameSite::Strict
                     : kind == abi::COREWEBVIEW2_COOKIE_SAME_SITE_KIND_LAX  ? CookieSameSite::Lax
                                                                            : CookieSameSite::None;
  BOOL session = FALSE;
  if (HRESULT hr = cookie->get_IsSession(&session); FAILED(hr)) return std::unexpected(hr);
  double expires = 0;
  if (HRESULT hr = cookie->get_Expires(&expires); FAILED(hr)) return std::unexpected(hr);
  // WebView2 reports a session cookie with an expiry of -1, so that value is not read as the last
  // second of 1969.
  if (expires == -1.0 || session) {
    record.expires = CookieSession{};
  } else {
    // The range is checked while the value is still a double, because converting one that does not
    // fit an int64 is undefined. NaN counts as 0, a fraction is cut off (10.9 becomes 10), and a
    // time outside the bounds leaves expires unset.
    double whole = std::isnan(expires) ? 0.0 : std::trunc(expires);
    if (whole >= static_cast<double>(EARLIEST_EXPIRY) &&
        whole <= static_cast<double>(LATEST_EXPIRY)) {
      record.expires = date_time_from_unix(static_cast<std::int64_t>(whole));
    }
  }
  return record;
}

// Sends exactly one outcome. A null list with a success code counts as an empty result, since
// value starts out holding an empty CookieList.
HRESULT collect_cookie_list(Channel::Sender& sender, HRESULT code,
                            abi::ICoreWebView2CookieList* list) {
  Outcome<CookieList> value;
  if (FAILED(code)) {
    value = std::unexpected(webview2_error(code));
  } else if (list) {
    UINT count = 0;
    if (HRESULT hr = list->get_Count(&count); FAILED(hr)) {
      value = std::unexpected(webview2_error(hr));
    } else {
      CookieList records;
      records.reserve(count);
      for (UINT i = 0; i < count; ++i) {
        ComPtr<abi::ICoreWebView2Cookie> cookie;
        HRESULT hr = list->GetValueAtIndex(i, cookie.put());
        if (FAILED(hr) || !cookie) {
          value = std::unexpected(FAILED(hr) ? webview2_error(hr) : empty_windows_error());
          break;
        }
        // A cookie whose fields cannot be read is left out and the loop goes on, whereas a failed
        // GetValueAtIndex above turns the whole result into an error.
        if (auto record = read_webview2_cookie(cookie.get())) records.push_back(std::move(*record));
      }
      // After an error in the loop, value holds that error and the records gathered so far are
      // dropped.
      if (value) *value = std::move(records);
    }
  }
  return sender.send(std::move(value)) ? E_UNEXPECTED : S_OK;
}

std::expected<CookieList, WebViewError> query_cookies(HostedWebView& webview, LPCWSTR uri) {
  auto [sender, receiver] = Channel::make();
  auto manager = cookie_manager(webview);
  if (!manager) return std::unexpected(manager.error());
  auto handler = make_handler<abi::ICoreWebView2GetCookiesCompletedHandler>(
      [step = std::optional<Channel::Sender>(std::move(sender))](
          HRESULT code, abi::ICoreWebView2CookieList* list) mutable -> HRESULT {
        // The sender is moved out before the list is read, so a second Invoke finds step empty and
        // sends nothing.
        if (!step) return S_OK;
        Channel::Sender taken = std::move(*step);
        step.reset();
        return collect_cookie_list(taken, code, list);
      });
  if (HRESULT hr = (*manager)->GetCookies(uri, handler.get()); FAILED(hr)) {
    return std::unexpected(webview2_error(hr));
  }
  // Once the request is under way, only WebView2 needs the handler. Keeping a reference here would
  // keep the sender alive during the wait, even if the handler were released uncalled.
  handler.reset();
  manager->reset();
  return wait_pumping_messages<CookieList>(std::move(receiver));
}

// Apply receives the manager and the new cookie as borrowed pointers, valid only during the call,
// and answers an HRESULT.
template <typename Apply>
std::expected<void, WebViewError> with_cookie(HostedWebView& webview, const CookieRecord& record,
                                              Apply apply) {
  auto manager = cookie_manager(webview);
  if (!manager) return std::unexpected(manager.error());
  auto cookie = build_webview2_cookie(manager->get(), record);
  if (!cookie) return std::unexpected(cookie.error());
  if (HRESULT hr = apply(manager->get(), cookie->get()); FAILED(hr)) {
    return std::unexpected(webview2_error(hr));
  }
  return {};
}

}  // namespace

std::int64_t unix_time(const CookieDateTime& time) {
  // Subtracting the offset turns local time into UTC: 01:00 on 1970-01-01 at offset 3600 gives 0.
  // The nanosecond field plays no part.
  return days_from_civil(time.year, time.month, time.day) * 86400 + time.hour * 3600 +
         time.minute * 60 + time.second - time.offset_seconds;
}

CookieDateTime date_time_from_unix(std::int64_t seconds) {
  // Flooring keeps rest within 0 to 86399: -1 gives day -1 and rest 86399, which is 1969-12-31
  // 23:59:59.
  std::int64_t days = floor_div(seconds, 86400);
  std::int64_t rest = seconds - days * 86400;
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days before dividing by 365, the reverse of days_from_civil. For day 0, doe
  // is 135080 and yoe (135080 - 92 + 3 - 0) / 365 = 369.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March, so 10 and 11 are January and February, and the year below gains
  // one for them.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  CookieDateTime out;
  out.year = static_cast<std::int32_t>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
  out.month = static_cast<std::uint8_t>(m);
  out.day = static_cast<std::uint8_t>(d);
  out.hour = static_cast<std::uint8_t>(rest / 3600);
  out.minute = static_cast<std::uint8_t>(rest % 3600 / 60);
  out.second = static_cast<std::uint8_t>(rest % 60);
  return out;
}

std::int64_t expiry_from_max_age(std::int64_t now_nanoseconds, CookieDuration max_age) {
  // 128 bits are needed because the bounds in nanoseconds, like a large max_age, exceed the range
  // of int64.
  constexpr __int128 kBillion = 1'000'000'000;
  __int128 total = static_cast<__int128>(now_nanoseconds) +
                   static_cast<__int128>(max_age.seconds) * kBillion + max_age.nanoseconds;
  const __int128 earliest = static_cast<__int128>(EARLIEST_EXPIRY) * kBillion;
  // The upper bound includes the last nanosecond of its second, so clamped values still round down
  // to LATEST_EXPIRY.
  const __int128 latest = static_cast<__int128>(LATEST_EXPIRY) * kBillion + (kBillion - 1);
  if (total > latest) total = latest;
  if (total < earliest) total = earliest;
  __int128 seconds = total / kBillion;
  // Division truncates toward zero, so negative totals with a remainder step down one: -500000000
  // ns gives 0, then -1.
  if (total % kBillion != 0 && total < 0) --seconds;
  return static_cast<std::int64_t>(seconds);
}

std::expected<void, WebViewError> store_cookie(HostedWebView& webview, const CookieRecord& record) {
  return with_cookie(webview, record,
                     [](abi::ICoreWebView2CookieManager* m, abi::ICoreWebView2Cookie* c) {
                       return m->AddOrUpdateCookie(c);
                     });
}

std::expected<void, WebViewError> remove_cookie(HostedWebView& webview,
                                                const CookieRecord& record) {
  return with_cookie(webview, record,
                     [](abi::ICoreWebView2CookieManager* m, abi::ICoreWebView2Cookie* c) {
                       return m->DeleteCookie(c);
                     });
}

std::expected<std::vector<CookieRecord>, WebViewError> list_cookies_for(HostedWebView& webview,
                                                                        const std::string& url) {
  std::wstring wide = to_wide(url);
  return query_cookies(webview, wide.c_str());
}

std::expected<std::vector<CookieRecord>, WebViewError> list_cookies(HostedWebView& webview) {
  // A null URI asks WebView2 for all cookies of the profile rather than those matching one page.
  return query_cookies(webview, nullptr);
}

}  // namespace webview::webview2
