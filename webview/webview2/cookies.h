#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "webview/webview2/hosted_webview.h"
#include "webview/webview_error.h"

namespace webview::webview2 {

// A calendar date-time with an offset from UTC (years -9999 to 9999).
struct CookieDateTime {
  std::int32_t year = 1970;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint32_t nanosecond = 0;
  std::int32_t offset_seconds = 0;
  friend bool operator==(const CookieDateTime&, const CookieDateTime&) = default;
};
struct CookieSession {
  friend bool operator==(const CookieSession&, const CookieSession&) = default;
};
using CookieExpiry = std::variant<CookieSession, CookieDateTime>;

enum class CookieSameSite { Strict, Lax, None };

// Whole seconds and nanoseconds of the same sign.
struct CookieDuration {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
};

// The framework's cookie record, the fields the host uses.
struct CookieRecord {
  std::string name = {};
  std::string value = {};
  std::optional<std::string> domain = std::nullopt;
  std::optional<std::string> path = std::nullopt;
  std::optional<CookieDuration> max_age = std::nullopt;
  std::optional<CookieExpiry> expires = std::nullopt;
  std::optional<bool> secure = std::nullopt;
  std::optional<bool> http_only = std::nullopt;
  std::optional<CookieSameSite> same_site = std::nullopt;
};

inline constexpr std::int64_t EARLIEST_EXPIRY = -377705116800;
inline constexpr std::int64_t LATEST_EXPIRY = 253402300799;

// Unix time of a date-time: whole seconds, fraction dropped toward the earlier second.
std::int64_t unix_time(const CookieDateTime& time);
// The UTC date-time of a Unix time.
CookieDateTime date_time_from_unix(std::int64_t seconds);
// Unix time of now + max_age, saturated at the two bounding instants.
std::int64_t expiry_from_max_age(std::int64_t now_nanoseconds, CookieDuration max_age);

std::expected<void, WebViewError> store_cookie(HostedWebView& webview, const CookieRecord& record);
std::expected<void, WebViewError> remove_cookie(HostedWebView& webview, const CookieRecord& record);
std::expected<std::vector<CookieRecord>, WebViewError> list_cookies_for(HostedWebView& webview,
                                                                        const std::string& url);
std::expected<std::vector<CookieRecord>, WebViewError> list_cookies(HostedWebView& webview);

}  // namespace webview::webview2
