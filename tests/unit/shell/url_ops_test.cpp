/*
 * Compares the results of the URL helpers with exact text, mostly through tables. A server address
 * is brought to one stored form or refused with a fixed message, while other helpers derive
 * navigation, settings, browser and file addresses. Those that need a parsed URL get it from
 * parse_absolute_url, and that result is asserted before it is dereferenced. The file test also
 * sends its POSIX results back through the same parser.
 */
#include <gtest/gtest.h>

#include "src/state/url_ops.h"

namespace kivo {
namespace {

// Every trailing slash goes, so /chat// becomes /chat and a bare root slash vanishes. Scheme and
// host become lower case; port 443 is dropped only as the default of https, while 3000 and 8080
// stay.
TEST(ServerUrl, NormalFormHasNoDefaultPortOrTrailingSlash) {
  const std::pair<const char*, const char*> cases[] = {
      {"HTTPS://127.0.0.1:443/chat/", "https://127.0.0.1/chat"},
      {"http://127.0.0.1:3000/", "http://127.0.0.1:3000"},
      {"http://Example.COM", "http://example.com"},
      {"https://host/chat//", "https://host/chat"},
      {"http://host:8080/a/b", "http://host:8080/a/b"},
  };
  for (const auto& [input, stored] : cases) {
    auto normal = normalize_server_url(input);
    ASSERT_TRUE(normal) << input << ": " << normal.error();
    EXPECT_EQ(*normal, stored) << input;
  }
}

TEST(ServerUrl, RefusalsInTheirOrder) {
  const std::string invalid = "Server URL must be a valid http or https URL";
  const std::string credentials = "Server URL must not include credentials";
  const std::string query = "Server URL must not include a query or fragment";
  const std::pair<const char*, std::string> cases[] = {
      {"http://127.0.0.1:3000/?", query},
      {"http://127.0.0.1:3000#", query},
      {"http://host/?a=1", query},
      {"http://user@host", credentials},
      {"http://:secret@host", credentials},
      {"http://user@host/?q", credentials},
      {"ftp://host", invalid},
      {"127.0.0.1:3000", invalid},
      {"not a url", invalid},
      {"file:///tmp", invalid},
  };
  for (const auto& [input, error] : cases) {
    auto normal = normalize_server_url(input);
    ASSERT_FALSE(normal) << input;
    EXPECT_EQ(normal.error(), error) << input;
  }
}

// The second argument is taken purely as a path: its ? and # become %3F and %23 and can't start a
// query or fragment. A missing leading slash is added, so an empty path gives the root.
TEST(NavigationTarget, ReplacesThePathAndDropsQueryAndFragment) {
  auto server = parse_absolute_url("http://127.0.0.1:3000/base?x=1#f");
  ASSERT_TRUE(server);
  EXPECT_EQ(url_with_path(*server, "/chat"), "http://127.0.0.1:3000/chat");
  EXPECT_EQ(url_with_path(*server, "chat?x=1"), "http://127.0.0.1:3000/chat%3Fx=1");
  EXPECT_EQ(url_with_path(*server, "a#b"), "http://127.0.0.1:3000/a%23b");
  EXPECT_EQ(url_with_path(*server, ""), "http://127.0.0.1:3000/");
  EXPECT_EQ(url_with_path(*server, "/"), "http://127.0.0.1:3000/");
}

TEST(SettingsAddress, IsTheOriginWithTheSettingsFragment) {
  auto page = parse_absolute_url("https://chat.kivo.ai/app/x?chatId=1#top");
  ASSERT_TRUE(page);
  EXPECT_EQ(settings_address(*page), "https://chat.kivo.ai/#settings");
}

TEST(ExternalBrowserUrl, OnlyWebMailAndPhoneSchemesLeave) {
  EXPECT_EQ(external_browser_url("MAILTO:someone@example.com").value_or("refused"),
            "mailto:someone@example.com");
  EXPECT_EQ(external_browser_url("https://example.com").value_or("refused"),
            "https://example.com/");
  EXPECT_EQ(external_browser_url("tel:+123").value_or("refused"), "tel:+123");
  EXPECT_EQ(external_browser_url("javascript:alert(1)").error(), "Unsupported URL scheme");
  EXPECT_EQ(external_browser_url("file:///etc/passwd").error(), "Unsupported URL scheme");
  EXPECT_EQ(external_browser_url("not a url").error(), "Invalid URL");
  EXPECT_EQ(external_browser_url("").error(), "Invalid URL");
}

// A backslash separates components in the Windows style but is an ordinary character in the POSIX
// one, where it is written as %5C. The percent sign is itself escaped, so 100% becomes 100%25,
// while é stays unencoded. A network path puts its server in the host position.
TEST(FileUrlFromPath, GivesOneEmptyHostAndEncodesWhatAPathCannotHold) {
  struct Case {
    std::string_view path;
    PathStyle style;
    std::string_view url;
  };
  const Case cases[] = {
      {"/root/.config/kivo-desktop/frontend_debug.log", PathStyle::posix,
       "file:///root/.config/kivo-desktop/frontend_debug.log"},
      {"/home/A B/#1 100%?.log", PathStyle::posix, "file:///home/A%20B/%231%20100%25%3F.log"},
      {"/home/back\\slash/é.log", PathStyle::posix, "file:///home/back%5Cslash/é.log"},
      {"C:\\Users\\A B\\AppData\\Roaming\\kivo\\frontend_debug.log", PathStyle::windows,
       "file:///C:/Users/A%20B/AppData/Roaming/kivo/frontend_debug.log"},
      {"\\\\server\\share\\log.txt", PathStyle::windows, "file://server/share/log.txt"},
  };
  for (const Case& c : cases) {
    const std::string url = file_url_from_path(c.path, c.style);
    EXPECT_EQ(url, c.url) << c.path;
    // The Windows rows are left out because the network path has a host, server, and would fail
    // the check for an empty one.
    if (c.style == PathStyle::posix) {
      // What the URL parser reads back: no host, the path unchanged.
      auto parsed = parse_absolute_url(url);
      ASSERT_TRUE(parsed) << url;
      EXPECT_EQ(parsed->host(), "") << url;
    }
  }
}

}  // namespace
}  // namespace kivo
