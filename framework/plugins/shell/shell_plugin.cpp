/*
 * Connects the page command "open" to the system's default handler. Setup turns the settings into
 * a scope, and invoke checks each target against it before calling shell_open. Native callers use
 * shell_open directly and meet no such check.
 */
#include "framework/plugins/shell/shell_plugin.h"

#include <optional>

#include "framework/core/invoke.h"
#include "framework/plugins/shell/open_scope.h"

namespace hostkit::plugins {
namespace {

class ShellPlugin final : public Plugin {
 public:
  const std::string& name() const override { return name_; }

  std::expected<void, std::string> setup(const AppHandle& /*app*/,
                                         const nlohmann::json& config) override {
    auto scope = OpenScope::from_config(config);
    // Returning the error makes a wrong setting a set-up failure; scope_ keeps its default, which
    // admits no target.
    if (!scope) return std::unexpected(scope.error());
    scope_ = std::move(*scope);
    return {};
  }

  bool invoke(Invoke& invoke) override {
    if (invoke.command() != "open") return false;
    auto target = invoke.arg<std::string>("path");
    // The comma expression rejects first and then returns true: the command was recognised, even
    // though its answer is an error.
    if (!target) return invoke.resolver().reject(target.error()), true;
    // Two layers: the outer result says whether the argument could be read, the inner optional
    // whether the page gave one.
    auto with = invoke.arg<std::optional<std::string>>("with");
    if (!with) return invoke.resolver().reject(with.error()), true;
    // A page choosing the program that runs would let outside input decide what is started.
    if (*with)
      return invoke.resolver().reject("pages may not choose the program that opens a target"), true;
    // This must come before shell_open, which applies no pattern itself.
    if (auto allowed = scope_.check(*target); !allowed) {
      return invoke.resolver().reject(allowed.error()), true;
    }
    invoke.resolver().respond_result(shell_open(invoke.app(), *target));
    return true;
  }

 private:
  std::string name_ = "shell";
  OpenScope scope_;
};

}  // namespace

std::unique_ptr<Plugin> shell_plugin() {
  return std::make_unique<ShellPlugin>();
}

std::expected<void, std::string> shell_open(const AppHandle& app, const std::string& target) {
  // No program is named, which leaves the choice to the system.
  return app.open_with_system(target, std::nullopt);
}

}  // namespace hostkit::plugins
