#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "framework/core/app_core.h"
#include "framework/core/clock.h"
#include "framework/runtime/headless/headless_runtime.h"
#include "manifest/generated_context.h"
#include "src/run_app.h"
#include "src/state/config_state.h"
#include "tests/support/callback_script_text.h"

namespace kivo::testing {

namespace fs = std::filesystem;

inline constexpr const char* LOCAL_PAGE = "http://hostkit.localhost/index.html";
inline constexpr const char* CHAT_PAGE = "https://chat.kivo.ai/app?chatId=42";
inline constexpr const char* OTHER_PAGE = "https://example.com/";

// One configuration root for the whole process: the shell caches its directory once, so each
// test empties the folder instead of moving it.
inline const fs::path& config_root() {
  static const fs::path root = [] {
    fs::path dir = fs::temp_directory_path() /
                   ("kivo-shell-it-" +
                    std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    return dir;
  }();
  return root;
}

inline fs::path config_dir() {
  return config_root() / "kivo-desktop";
}
inline fs::path config_file() {
  return config_dir() / "config.json";
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct PageAnswer {
  bool ok = false;
  nlohmann::json value;
  // The value exactly as the page receives it.
  std::string text;
};

struct LaunchOptions {
  std::vector<ArgumentText> arguments{std::string("kivo-desktop")};
  std::optional<std::string> debug_environment;
};

// The real shell (registrations, manifest, dispatcher, setup hook) on the headless runtime,
// its event loop on a thread of its own. The run time's clock is manual so the connectivity
// monitor waits until a test moves time.
class ShellApp {
 public:
  explicit ShellApp(LaunchOptions options = {}) {
    ShellLaunch launch;
    launch.arguments = options.arguments;
    launch.read_debug_environment = [env = options.debug_environment] { return env; };
    launch.make_runtime = [this] {
      auto runtime = std::make_unique<hostkit::headless::HeadlessRuntime>();
      runtime_ = runtime.get();
      return runtime;
    };
    launch.build_context = [](manifest::EmbeddedAssetRecord record,
                              hostkit::GeneratedContext& place) {
      manifest::generated_context_entry(place, record);
    };
    launch.run_time.clock = clock_;
    auto built = build_shell_app(std::move(launch));
    if (!built) throw std::runtime_error("the shell did not build");
    app_.emplace(std::move(*built));
    loop_ = std::thread([this] { exit_code_ = app_->run(); });
    if (!runtime_->wait_until_started()) throw std::runtime_error("loop did not start");
  }
  ~ShellApp() { stop(); }
  int stop() {
    if (loop_.joinable()) {
      runtime_->request_exit(0);
      loop_.join();
    }
    return exit_code_;
  }

  hostkit::headless::HeadlessRuntime& runtime() { return *runtime_; }
  hostkit::AppHandle handle() { return app_->handle(); }
  ConfigState& state() { return handle().state<ConfigState>(); }

  // A page call of window "main" from its current page, answered through the real gate and
  // dispatcher; none when no answer came in time.
  std::optional<PageAnswer> call(const std::string& command,
                                 const nlohmann::json& payload = nlohmann::json::object(),
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return call_in("main", command, payload, timeout);
  }

  // The same from the current page of the window with this label.
  std::optional<PageAnswer> call_in(const std::string& label, const std::string& command,
                                    const nlohmann::json& payload = nlohmann::json::object(),
                                    std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const std::uint32_t callback = next_id_++;
    const std::uint32_t error = next_id_++;
    const nlohmann::json message = {{"cmd", command},
                                    {"callback", callback},
                                    {"error", error},
                                    {"payload", payload},
                                    {"invokeKey", handle().core().invoke_key}};
    runtime_->post_page_message(label, message.dump());
    std::optional<PageAnswer> answer;
    runtime_->wait_for_script(
        label,
        [&](const std::string& script) {
          if (auto parsed = parse_answer(script, callback, error)) answer = parsed;
          return answer.has_value();
        },
        timeout);
    return answer;
  }

  // The page answer's value when it resolved; fails the test otherwise.
  nlohmann::json ok(const std::string& command,
                    const nlohmann::json& payload = nlohmann::json::object()) {
    auto answer = call(command, payload);
    if (!answer) {
      ADD_FAILURE() << command << ": no answer";
      return nullptr;
    }
    if (!answer->ok) ADD_FAILURE() << command << " rejected: " << answer->value.dump();
    return answer->value;
  }

  // The rejection text; fails the test when the call resolved.
  std::string refused(const std::string& command,
                      const nlohmann::json& payload = nlohmann::json::object()) {
    auto answer = call(command, payload);
    if (!answer) {
      ADD_FAILURE() << command << ": no answer";
      return {};
    }
    if (answer->ok) ADD_FAILURE() << command << " resolved: " << answer->value.dump();
    return answer->value.is_string() ? answer->value.get<std::string>() : answer->value.dump();
  }

  void show_page(const std::string& url) { runtime_->load_page("main", url); }

 private:
  static std::optional<PageAnswer> parse_answer(const std::string& script, std::uint32_t callback,
                                                std::uint32_t error) {
    auto read = read_answer_script(script, callback, error);
    if (!read) return std::nullopt;
    return PageAnswer{read->ok, nlohmann::json::parse(read->value_text),
                      std::move(read->value_text)};
  }

  std::shared_ptr<hostkit::ManualClock> clock_ = std::make_shared<hostkit::ManualClock>();
  hostkit::headless::HeadlessRuntime* runtime_ = nullptr;
  std::optional<hostkit::App> app_;
  std::thread loop_;
  int exit_code_ = -1;
  std::atomic<std::uint32_t> next_id_{5000};
};

// Each test starts without a configuration directory.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_root();
    std::error_code ignored;
    fs::permissions(config_dir(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(config_dir(), ignored);
    fs::remove(config_dir(), ignored);
  }
  void TearDown() override { SetUp(); }
};

}  // namespace kivo::testing
