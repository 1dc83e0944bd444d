/*
 * Lets pages ask about the machine by command name. A command passes from invoke to query, which
 * calls the matching os_info function and wraps its answer as JSON; invoke then resolves the
 * request before it returns. No state changes between calls.
 */
#include "framework/plugins/os/os_plugin.h"

#include "framework/core/invoke.h"
#include "framework/plugins/os/os_info.h"

namespace hostkit::plugins {
namespace {

// A missing value becomes JSON null, so the page still gets an answer.
nlohmann::json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

class OsPlugin final : public Plugin {
 public:
  const std::string& name() const override { return name_; }

  bool invoke(Invoke& invoke) override {
    auto answer = query(invoke.command());
    // None here means only that the command is unknown, and the resolver is left untouched. An
    // unset locale arrives as a JSON null inside a filled optional and is resolved.
    if (!answer) return false;
    invoke.resolver().resolve(std::move(*answer));
    return true;
  }

 private:
  static std::optional<nlohmann::json> query(std::string_view command) {
    if (command == "platform") return nlohmann::json(os_platform());
    if (command == "version") return nlohmann::json(os_version());
    if (command == "os_type") return nlohmann::json(os_type());
    if (command == "family") return nlohmann::json(os_family());
    if (command == "arch") return nlohmann::json(os_arch());
    if (command == "exe_extension") return nlohmann::json(os_exe_extension());
    if (command == "locale") return optional_text(os_locale());
    if (command == "hostname") return optional_text(os_hostname());
    return std::nullopt;
  }

  std::string name_ = "os";
};

}  // namespace

std::unique_ptr<Plugin> os_plugin() {
  return std::make_unique<OsPlugin>();
}

}  // namespace hostkit::plugins
