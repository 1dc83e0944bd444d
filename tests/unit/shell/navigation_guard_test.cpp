/*
 * Checks is_external_chat_navigation against tables of page and target addresses. Both tests parse
 * the two addresses of a row with the same helper, ask for a verdict and compare it with the row's
 * flag. The first table keeps to pages that are chat sessions and varies the target; the second
 * mainly varies the page, to pin down when the rule applies at all.
 */
#include <gtest/gtest.h>

#include "framework/url/url.h"
#include "src/navigation_guard.h"

namespace kivo {
namespace {

using hostkit::url::Url;

Url url(const char* text) {
  auto parsed = Url::parse(text);
  // ADD_FAILURE records the failure without ending the test, so a mistyped row is reported by its
  // text and the remaining rows still run. about:blank is returned only because the function has
  // to give back some Url.
  if (!parsed) ADD_FAILURE() << text << " does not parse";
  return parsed ? *parsed : *Url::parse("about:blank");
}

struct Case {
  const char* page;
  const char* target;
  // True means the target opens outside the window. False covers both staying in the window and
  // being left to the web view, which the verdict doesn't tell apart.
  bool external;
};

TEST(ExternalChatNavigation, LeavingAChatSessionPage) {
  constexpr const char* chat = "https://chat.kivo.ai/app?chatId=42";
  const Case cases[] = {
      // Another origin of the web opens outside; the same origin stays in the window.
      {chat, "https://example.com/", true},
      {chat, "https://chat.kivo.ai/app?chatId=43", false},
      {chat, "https://CHAT.kivo.ai/other#x", false},
      {chat, "https://chat.kivo.ai:443/", false},
      {chat, "http://chat.kivo.ai/", true},
      {chat, "https://chat.kivo.ai:8443/", true},
      {chat, "https://sub.chat.kivo.ai/", true},
      {"http://127.0.0.1:3000/app?chatId=1", "http://127.0.0.1:3000/x", false},
      {"http://127.0.0.1:3000/app?chatId=1", "http://127.0.0.1/x", true},
      {"http://127.0.0.1/app?chatId=1", "http://127.0.0.1:80/x", false},
      {"http://[::1]:3000/app?chatId=1", "http://[0:0::1]:3000/", false},
      // Mail and phone links always go to the system.
      {chat, "mailto:someone@example.com", true},
      {chat, "tel:+123456", true},
      {chat, "MAILTO:someone@example.com", true},
      // Everything else is left to the web view.
      {chat, "about:blank", false},
      {chat, "data:text/html,hi", false},
      {chat, "javascript:alert(1)", false},
      {chat, "file:///etc/passwd", false},
      {chat, "ftp://example.com/", false},
      {chat, "ws://example.com/", false},
  };
  for (const auto& [page, target, external] : cases) {
    EXPECT_EQ(is_external_chat_navigation(url(page), url(target)), external)
        << page << " -> " << target;
  }
}

// The rows accept a page whose path begins with /app and whose query has a name that decodes to
// exactly chatId, with or without a value. So /application passes while /ap, /App and /x/app do
// not, and chat+Id fails because the plus decodes to a space. The mailto and tel rows marked false
// show that even those links are not external when the page doesn't qualify.
TEST(ExternalChatNavigation, WhatCountsAsAChatSessionPage) {
  const Case cases[] = {
      {"https://chat.kivo.ai/app?chatId=42", "https://example.com/", true},
      {"https://chat.kivo.ai/app/c/1?x=1&chatId=", "https://example.com/", true},
      {"https://chat.kivo.ai/application?x=1&chatId", "https://example.com/", true},
      {"https://chat.kivo.ai/app?&&chatId&", "mailto:a@b.c", true},
      // Names are decoded before they are compared.
      {"https://chat.kivo.ai/app?chat%49d=1", "https://example.com/", true},
      {"https://chat.kivo.ai/app?x=chatId", "https://example.com/", false},
      {"https://chat.kivo.ai/app?chat+Id=1", "https://example.com/", false},
      {"https://chat.kivo.ai/app?chat%20Id=1", "https://example.com/", false},
      {"https://chat.kivo.ai/app?chatid=1", "https://example.com/", false},
      {"https://chat.kivo.ai/app?chatIds=1", "https://example.com/", false},
      {"https://chat.kivo.ai/app#chatId=1", "https://example.com/", false},
      {"https://chat.kivo.ai/app", "mailto:a@b.c", false},
      {"https://chat.kivo.ai/app/settings", "https://example.com/", false},
      {"https://chat.kivo.ai/chat?chatId=1", "https://example.com/", false},
      {"https://chat.kivo.ai/App?chatId=1", "tel:1", false},
      {"https://chat.kivo.ai/ap?chatId=1", "https://example.com/", false},
      {"https://chat.kivo.ai/?chatId=1", "https://example.com/", false},
      {"https://chat.kivo.ai/x/app?chatId=1", "https://example.com/", false},
      // The path is taken in the form the parser serialises it.
      {"https://chat.kivo.ai/x/../app?chatId=1", "https://example.com/", true},
      {"https://chat.kivo.ai/%61pp?chatId=1", "https://example.com/", false},
  };
  for (const auto& [page, target, external] : cases) {
    EXPECT_EQ(is_external_chat_navigation(url(page), url(target)), external)
        << page << " -> " << target;
  }
}

}  // namespace
}  // namespace kivo
