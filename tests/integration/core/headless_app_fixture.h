/*
 * Runs a whole application on the headless runtime and lets a test speak to it as a page does, by
 * posting a JSON message and reading the script that comes back. make_grants and make_context
 * prepare the context, and HeadlessApp builds the app from it, starts the loop on a second thread
 * and returns once the runtime reports that it has started. Each call() then takes two new ids,
 * posts the message and waits for a script that answers one of them. A page has to be loaded first
 * where the grants depend on its origin.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/app.h"
#include "framework/core/app_core.h"
#include "framework/core/assets/memory_asset_provider.h"
#include "framework/runtime/headless/headless_runtime.h"
#include "framework/url/glob_pattern.h"
#include "framework/url/url_pattern.h"
#include "tests/support/callback_script_text.h"

namespace hostkit::testing {

inline constexpr const char* LOCAL_PAGE = "http://hostkit.localhost/index.html";
inline constexpr const char* PUBLIC_PAGE = "https://chat.kivo.ai/app?chatId=42";
inline constexpr const char* PUBLIC_PATTERN = "https://chat.kivo.ai/*";

// The origin a grant accepts: the local pages, the pages that match PUBLIC_PATTERN, or either of
// them.
enum class Ctx { Local, Remote, Both };

// Grants in the shape the application's table has: every entry names window "main".
inline ResolvedGrants make_grants(const std::vector<std::pair<std::string, Ctx>>& keys) {
  // Both patterns are compiled once and shared by the entries of all keys.
  auto main = std::make_shared<const url::GlobPattern>(*url::GlobPattern::compile("main"));
  auto remote = std::make_shared<const url::UrlPattern>(*url::UrlPattern::compile(PUBLIC_PATTERN));
  ResolvedGrants grants;
  for (const auto& [key, ctx] : keys) {
    std::vector<CommandGrant> entries;
    // Both passes this test and the next, so its key gets two entries, the local one first; Local
    // and Remote get one entry each.
    if (ctx != Ctx::Remote) entries.push_back({LocalContext{}, {main}, {}, std::nullopt});
    if (ctx != Ctx::Local) {
      entries.push_back({RemoteContext{remote, PUBLIC_PATTERN}, {main}, {}, std::nullopt});
    }
    grants.allowed.emplace(key, std::move(entries));
  }
  return grants;
}

// The answer a page received: which callback ran and with what value.
struct PageAnswer {
  bool ok = false;
  nlohmann::json value;
};

// An application on the headless runtime, its loop on a thread of its own.
class HeadlessApp {
 public:
  HeadlessApp(AppBuilder builder, GeneratedContext context, AsyncRuntime::Options run_time = {}) {
    auto runtime = std::make_unique<headless::HeadlessRuntime>();
    // Kept before the pointer moves into build(). From then on the app owns the runtime and this
    // is a borrowed address.
    runtime_ = runtime.get();
    auto built = builder.build(std::move(context), std::move(runtime), std::move(run_time));
    if (!built) throw std::runtime_error(built.error());
    app_.emplace(std::move(*built));
    // app_ has to be filled before the thread starts, because the lambda reads it at once.
    loop_ = std::thread([this] { exit_code_ = app_->run(); });
    // Without this wait a test could load a page or post a message before the loop is there to
    // take it.
    if (!runtime_->wait_until_started()) throw std::runtime_error("loop did not start");
  }
  ~HeadlessApp() { stop(); }
  // Can be called more than once: a later call finds no joinable thread and returns the stored
  // code. The join comes before the read of exit_code_, which the loop thread writes.
  int stop() {
    if (loop_.joinable()) {
      runtime_->request_exit(0);
      loop_.join();
    }
    return exit_code_;
  }

  headless::HeadlessRuntime& runtime() { return *runtime_; }
  AppHandle handle() { return app_->handle(); }
  const std::string& invoke_key() { return handle().core().invoke_key; }

  // Sends a page message from the window's current page and waits for its answer; none when
  // no answer came (a dropped call).
  std::optional<PageAnswer> call(
      const std::string& label, const std::string& command,
      const nlohmann::json& payload = nlohmann::json::object(),
      std::optional<std::string> key = std::nullopt,
      std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
    // Ids are never reused within an app: the first call takes 1000 and 1001, the next 1002 and
    // 1003. A late answer to an earlier call therefore cannot pass for this one's.
    const std::uint32_t callback = next_id_++;
    const std::uint32_t error = next_id_++;
    nlohmann::json message = {{"cmd", command},
                              {"callback", callback},
                              {"error", error},
                              {"payload", payload},
                              {"invokeKey", key.value_or(invoke_key())}};
    runtime_->post_page_message(label, message.dump());
    std::optional<PageAnswer> answer;
    // Scripts that answer other ids leave the result empty and the wait goes on. When the time
    // runs out it is still empty, which is how a dropped call shows.
    runtime_->wait_for_script(
        label,
        [&](const std::string& script) {
          if (auto parsed = parse_answer(script, callback, error)) answer = parsed;
          return answer.has_value();
        },
        timeout);
    return answer;
  }

  // Public and static so that a test which writes its own message, with ids of its own, can read
  // the answer too.
  static std::optional<PageAnswer> parse_answer(const std::string& script, std::uint32_t callback,
                                                std::uint32_t error) {
    const auto read = kivo::testing::read_answer_script(script, callback, error);
    if (!read) return std::nullopt;
    return PageAnswer{read->ok, nlohmann::json::parse(read->value_text)};
  }

 private:
  headless::HeadlessRuntime* runtime_ = nullptr;
  std::optional<App> app_;
  std::thread loop_;
  int exit_code_ = -1;
  std::atomic<std::uint32_t> next_id_{1000};
};

// A context with window "main" on the start page, a content policy and a few assets.
inline GeneratedContext make_context(ResolvedGrants grants) {
  GeneratedContext context;
  context.config.product_name = "kivo-desktop";
  context.config.version = "0.1.0";
  context.config.identifier = "ai.kivo.chat";
  WindowDefinition main;
  main.label = "main";
  main.url = AppPath{"index.html"};
  context.config.windows.push_back(main);
  // The policy names no nonce here; the served page's header is expected to have one added.
  context.config.security.csp = "default-src 'self'; style-src 'self' 'unsafe-inline'";
  auto assets = std::make_shared<MemoryAssetProvider>();
  assets->add_asset("/index.html", "<style nonce=\"{{HOSTKIT_STYLE_NONCE}}\"></style>");
  assets->add_asset("/titlebar.js", "void 0;");
  context.assets = assets;
  context.authority = RuntimeAuthority({}, std::move(grants));
  return context;
}

}  // namespace hostkit::testing
