// Cookie storage and listing through the fake cookie manager.
#include <gmock/gmock.h>

#include <chrono>

#include "tests/windows/webview2/fake_runtime.h"
#include "webview/webview2/build.h"
#include "webview/webview2/cookies.h"

namespace webview::webview2::testing {
namespace {

using ::testing::ElementsAre;

// Checks the cookie time conversions on their own, then storing, removing and listing cookies
// through a webview hosted on the fake runtime. The fixture builds a fresh webview for each test
// and clears the call log, so the log shows just the cookie calls. Storing and removing are judged
// by the properties that reach the cookie manager. Listing is judged by the records converted from
// scripted cookies, or by the error when the completion fails, is dropped or is overtaken by a
// quit.
TEST(CookieTimeTest, UnixTimesAndBounds) {
  EXPECT_EQ(unix_time(CookieDateTime{1970, 1, 1, 0, 0, 0, 0, 0}), 0);
  // Years far outside the range are clamped to the bounds instead of being passed on.
  EXPECT_EQ(unix_time(CookieDateTime{-9999, 1, 1, 0, 0, 0, 0, 0}), EARLIEST_EXPIRY);
  EXPECT_EQ(unix_time(CookieDateTime{9999, 12, 31, 23, 59, 59, 999999999, 0}), LATEST_EXPIRY);
  // The last field is the offset from UTC in seconds: 12:00 at +3600 is 11:00 UTC, which the next
  // line converts back. The 500 nanoseconds are dropped.
  EXPECT_EQ(unix_time(CookieDateTime{2024, 3, 1, 12, 0, 0, 500, 3600}), 1709290800);
  EXPECT_EQ(date_time_from_unix(1709290800), (CookieDateTime{2024, 3, 1, 11, 0, 0, 0, 0}));
  // Times before 1970 must round down: -1 is the last second of 1969, not a negative second of
  // 1970.
  EXPECT_EQ(date_time_from_unix(-1), (CookieDateTime{1969, 12, 31, 23, 59, 59, 0, 0}));
  // The current time is in nanoseconds, and the results below are whole seconds.
  const std::int64_t now = 1'700'000'000'123'456'789;
  EXPECT_EQ(expiry_from_max_age(now, {0, 0}), 1'700'000'000);
  // Adding such an age would overflow, so the result saturates at the nearest bound.
  EXPECT_EQ(expiry_from_max_age(now, {INT64_MAX, 0}), LATEST_EXPIRY);
  EXPECT_EQ(expiry_from_max_age(now, {INT64_MIN, 0}), EARLIEST_EXPIRY);
  // Minus 1.5 seconds from 1700000000.123 is 1699999998.623, and the fraction is cut off rather
  // than rounded up.
  EXPECT_EQ(expiry_from_max_age(now, {-1, -500'000'000}), 1'699'999'998);
}

class CookiesTest : public FakeRuntimeTest {
 protected:
  void SetUp() override {
    FakeRuntimeTest::SetUp();
    HWND p = make_window(100, 100);
    auto built = build_hosted_webview(webview_builder_new(context), [p] {
      return std::expected<RawWindowHandle, WindowHandleFailure>(
          RawWindowHandle{RawWindowHandle::Kind::Win32, p});
    });
    ASSERT_TRUE(built.has_value());
    hosted = std::move(*built);
    // Building the webview makes calls of its own. They are dropped here so that the tests can
    // match the whole log.
    fake().clear_log();
  }
  void TearDown() override {
    // Fixture members outlive TearDown, so the webview is released by hand while the base fixture
    // is still set up.
    hosted.reset();
    FakeRuntimeTest::TearDown();
  }
  // Handed to the builder. As a fixture member declared before the webview, it outlives it.
  WebContext context;
  std::optional<HostedWebView> hosted;
};

TEST_F(CookiesTest, StoringPassesOnlyWhatIsPresent) {
  // Two leading dots in the domain shrink to one and the absent path is passed as empty text. A
  // session expiry and absent flags cause no put call at all.
  CookieRecord record{"sid",        "v",          "..kivo.ai",
                      std::nullopt, std::nullopt, CookieExpiry(CookieSession{})};
  ASSERT_TRUE(store_cookie(*hosted, record));
  EXPECT_THAT(calls(), ElementsAre("WebView.get_CookieManager",
                                   "CookieManager.CreateCookie(sid,v,.kivo.ai,)",
                                   "CookieManager.AddOrUpdateCookie"));
  fake().clear_log();
  // A domain of just a dot becomes empty. A flag that is present but false is still written, as
  // IsHttpOnly(0), unlike an absent one. 1893456000 is the start of 2030 in UTC.
  CookieRecord full{"a",  "",           ".",
                    "/p", std::nullopt, CookieExpiry(CookieDateTime{2030, 1, 1, 0, 0, 0, 0, 0}),
                    true, false,        CookieSameSite::Strict};
  // Removal builds the cookie with its properties just as storing does; only the last call
  // differs.
  ASSERT_TRUE(remove_cookie(*hosted, full));
  EXPECT_THAT(calls(),
              ElementsAre("WebView.get_CookieManager", "CookieManager.CreateCookie(a,,,/p)",
                          "Cookie.put_Expires(1893456000)", "Cookie.put_IsHttpOnly(0)",
                          "Cookie.put_SameSite(2)", "Cookie.put_IsSecure(1)",
                          "CookieManager.DeleteCookie"));
}

TEST_F(CookiesTest, MaxAgeTakesPrecedenceOverExpires) {
  // Both lifetimes are present. The huge max age is clamped to 253402300799, the last second of
  // year 9999, and the 2030 date must not be written.
  CookieRecord record{"a",
                      "b",
                      std::nullopt,
                      std::nullopt,
                      CookieDuration{INT64_MAX, 0},
                      CookieExpiry(CookieDateTime{2030, 1, 1, 0, 0, 0, 0, 0})};
  ASSERT_TRUE(store_cookie(*hosted, record));
  EXPECT_THAT(calls_of("Cookie.put_Expires"), ElementsAre("Cookie.put_Expires(253402300799)"));
  fake().clear_log();
  // An age of zero means expiring now. The clock is read before and after the call, and the stored
  // second has to lie between the two readings.
  record.max_age = CookieDuration{0, 0};
  auto before = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  ASSERT_TRUE(store_cookie(*hosted, record));
  auto after = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  auto line = calls_of("Cookie.put_Expires");
  ASSERT_EQ(line.size(), 1u);
  // Cuts off the call's name and opening bracket; stoll stops at the closing one.
  long long stored = std::stoll(line[0].substr(std::string("Cookie.put_Expires(").size()));
  EXPECT_GE(stored, before);
  EXPECT_LE(stored, after);
}

TEST_F(CookiesTest, FailuresOfStoringAreReported) {
  fake().fail("CookieManager.CreateCookie", E_INVALIDARG);
  EXPECT_FALSE(remove_cookie(*hosted, CookieRecord{.name = "bad name", .value = "v"}));
  EXPECT_FALSE(store_cookie(*hosted, CookieRecord{.name = "bad name", .value = "v"}));
  // Clears the CreateCookie failure, so the next one can come only from the withheld interface.
  fake().reset();
  fake().withhold("WebView2_2");
  EXPECT_FALSE(store_cookie(*hosted, CookieRecord{.name = "a", .value = "v"}));
}

TEST_F(CookiesTest, ListingConvertsEveryCookieAndSkipsUnreadableOnes) {
  // Each row tests one conversion: a has expiry -1, the mark of a session; b has a fractional
  // expiry and an unknown same-site value; c fails when its path is read; d expires one second
  // after year 9999 ends; f has an expiry that is not a number.
  FakeCookieSpec cookies[] = {
      {L"a", L"1", L".kivo.ai", L"/", -1.0, 0, 1, 1, 1, nullptr},
      {L"b", L"2", L"kivo.ai", L"/x", 1.9, 0, 0, 0, 7, nullptr},
      {L"c", L"3", L"d", L"/", 5.0, 0, 0, 0, 0, "get_Path"},
      {L"d", L"4", L"d", L"/", 253402300800.0, 0, 0, 0, 2, nullptr},
      {L"e", L"5", L"d", L"/", -0.5, 1, 0, 0, 0, nullptr},
      {L"f", L"6", L"d", L"/", std::nan(""), 0, 0, 0, 0, nullptr},
  };
  fake().set_cookies(cookies, 6);
  auto listed = list_cookies(*hosted);
  ASSERT_TRUE(listed.has_value());
  // Listing everything passes a null address, which the log keeps apart from an empty one.
  EXPECT_THAT(calls_of("CookieManager.GetCookies"), ElementsAre("CookieManager.GetCookies(null)"));
  // Six go in and five come out. Cookie c is skipped, so from index 2 on each result sits one
  // place before its row.
  ASSERT_EQ(listed->size(), 5u);
  const auto& a = (*listed)[0];
  EXPECT_EQ(a.domain, ".kivo.ai");
  EXPECT_EQ(a.same_site, CookieSameSite::Lax);
  EXPECT_TRUE(a.expires && std::holds_alternative<CookieSession>(*a.expires));
  EXPECT_EQ(a.http_only, true);
  EXPECT_FALSE(a.max_age.has_value());
  const auto& b = (*listed)[1];
  // The value 7 matches no known setting and falls back to None.
  EXPECT_EQ(b.same_site, CookieSameSite::None);
  ASSERT_TRUE(b.expires.has_value());
  // 1.9 seconds is truncated to 1.
  EXPECT_EQ(std::get<CookieDateTime>(*b.expires), (CookieDateTime{1970, 1, 1, 0, 0, 1, 0, 0}));
  EXPECT_EQ((*listed)[2].name, "d");
  EXPECT_FALSE((*listed)[2].expires.has_value()) << "beyond year 9999 is absent, not a session";
  EXPECT_EQ((*listed)[2].same_site, CookieSameSite::Strict);
  EXPECT_TRUE(std::holds_alternative<CookieSession>(*(*listed)[3].expires));
  // NaN compares false with every bound, so it needs its own answer, here the start of 1970.
  EXPECT_EQ(std::get<CookieDateTime>(*(*listed)[4].expires),
            (CookieDateTime{1970, 1, 1, 0, 0, 0, 0, 0}));
}

TEST_F(CookiesTest, ListingForAUrlAndEmptyOrFailedCompletions) {
  auto empty_url = list_cookies_for(*hosted, "");
  ASSERT_TRUE(empty_url.has_value());
  EXPECT_TRUE(empty_url->empty());
  EXPECT_THAT(calls_of("CookieManager.GetCookies"), ElementsAre("CookieManager.GetCookies(\"\")"));

  // Success with a null list means no cookies, not an error.
  fake().set_cookie_listing(FAKE_COOKIES_NULL_LIST, S_OK);
  auto none = list_cookies_for(*hosted, "https://chat.kivo.ai/");
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());

  fake().set_cookie_listing(FAKE_COOKIES_LIST, E_ACCESSDENIED);
  EXPECT_FALSE(list_cookies(*hosted).has_value());

  // Makes the completion succeed again, so the failure below comes from fetching the item. Losing
  // an item fails the whole listing, whereas a cookie with an unreadable property is merely
  // skipped.
  fake().set_cookie_listing(FAKE_COOKIES_LIST, S_OK);
  FakeCookieSpec one{L"a", L"1", L"d", L"/", -1.0, 0, 0, 0, 0, nullptr};
  fake().set_cookies(&one, 1);
  fake().fail("CookieList.GetValueAtIndex", E_FAIL);
  EXPECT_FALSE(list_cookies(*hosted).has_value()) << "no partial list";
}

TEST_F(CookiesTest, ListingEndsWhenTheCompletionCanNeverCome) {
  // The completion handler is released without being called, so its sender is lost and the wait
  // ends with SendError.
  fake().set_cookie_listing(FAKE_COOKIES_DROP, S_OK);
  auto listed = list_cookies(*hosted);
  ASSERT_FALSE(listed.has_value());
  auto* wv2 = listed.error().get_if<WebViewError::WebView2Error>();
  ASSERT_NE(wv2, nullptr);
  EXPECT_TRUE(std::holds_alternative<WebView2BindingError::SendError>(wv2->error.kind));
}

TEST_F(CookiesTest, QuitDuringListingCancelsItAndTheLateValueIsDropped) {
  fake().set_cookie_listing(FAKE_COOKIES_HOLD, S_OK);
  PostQuitMessage(0);
  auto listed = list_cookies(*hosted);
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(webview_error_display(listed.error()), "WebView2 error: TaskCanceled");
  // The wait has already given up its receiver, so the late completion is answered with
  // E_UNEXPECTED.
  EXPECT_EQ(fake().complete_held("cookies"), E_UNEXPECTED);
}

}  // namespace
}  // namespace webview::webview2::testing
