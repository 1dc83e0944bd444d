#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/app.h"
#include "framework/core/assets/memory_asset_provider.h"
#include "framework/core/generated_context.h"
#include "framework/core/invoke.h"
#include "framework/js/page_api_scripts.h"
#include "framework/runtime/gtk/gtk_runtime.h"
#include "framework/url/glob_pattern.h"

namespace hostkit::gtk::testing {

// Grants for the local pages of window "main", one per command key.
inline ResolvedGrants local_grants(const std::vector<std::string>& keys) {
  auto main = std::make_shared<const url::GlobPattern>(*url::GlobPattern::compile("main"));
  ResolvedGrants grants;
  for (const auto& key : keys) {
    grants.allowed.emplace(key,
                           std::vector<CommandGrant>{{LocalContext{}, {main}, {}, std::nullopt}});
  }
  return grants;
}

// Window "main" on a built-in page that runs `script`, with the page API scripts and the grants
// of `keys`. As on the built-in pages, connections go only to the page's own origin, so the
// HTTP form of a call is refused and the page falls back to page messages.
inline GeneratedContext page_context(std::string_view script,
                                     const std::vector<std::string>& keys) {
  GeneratedContext context;
  context.config.product_name = "kivo-desktop";
  context.config.version = "0.1.0";
  context.config.identifier = "ai.kivo.chat";
  context.config.with_global_page_api = true;
  WindowDefinition main;
  main.label = "main";
  main.url = AppPath{"index.html"};
  main.width = 500;
  main.height = 400;
  context.config.windows.push_back(main);
  context.config.security.csp = "default-src 'self'; script-src 'self'";
  auto assets = std::make_shared<MemoryAssetProvider>();
  assets->add_asset("/index.html",
                    "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>"
                    "<script src=\"page.js\"></script></body></html>");
  assets->add_asset("/page.js", std::string(script));
  context.assets = assets;
  context.page_scripts = js::page_api_scripts();
  context.authority = RuntimeAuthority({}, local_grants(keys));
  return context;
}

// Takes the page's "report" call {name, value} into `reports` and answers it; the name of the
// report, or none for another command (which the handler then declines).
inline std::optional<std::string> take_report(Invoke& invoke,
                                              std::map<std::string, nlohmann::json>& reports) {
  if (invoke.command() != "report") return std::nullopt;
  auto name = invoke.arg<std::string>("name");
  auto value = invoke.arg<nlohmann::json>("value");
  if (!name || !value) {
    invoke.resolver().reject("bad report");
    return std::string();
  }
  reports[*name] = *value;
  invoke.resolver().resolve(nullptr);
  return *name;
}

// Runs the application's loop; a loop still running after a minute is ended with code 99, so
// that a page that never finishes fails the test instead of hanging it.
inline int run_with_watchdog(App& app, GtkRuntime* runtime) {
  const guint dog = g_timeout_add_seconds(
      60,
      [](gpointer data) -> gboolean {
        static_cast<GtkRuntime*>(data)->request_exit(99);
        return G_SOURCE_REMOVE;
      },
      runtime);
  const int code = app.run();
  g_source_remove(dog);
  return code;
}

}  // namespace hostkit::gtk::testing
