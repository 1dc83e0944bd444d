/*
 * Answers a page's "message" and "open" calls by turning their JSON arguments into dialog options
 * and handing the call's resolver to a callback. The arguments are read in full before the
 * resolver is moved away, since a bad argument still has to be rejected through it. Once moved,
 * the callback alone settles the call, when the dialog reports its result. An open call is served
 * only as a folder choice.
 */
#include "framework/plugins/dialog/dialog_plugin.h"

#include <utility>
#include <variant>

#include "framework/core/app_handle.h"
#include "framework/core/invoke.h"

namespace hostkit::plugins {
namespace {

// The match is exact: "Info" or a value that is not a string ends in the error text.
std::expected<MessageLevel, std::string> read_level(const nlohmann::json& value) {
  if (value == "info") return MessageLevel::Info;
  if (value == "warning") return MessageLevel::Warning;
  if (value == "error") return MessageLevel::Error;
  return std::unexpected(invalid_value_text(value, "one of `info`, `warning`, `error`"));
}

std::expected<MessageButtons, std::string> read_buttons(const nlohmann::json& value) {
  if (value == "Ok") return MessageButtons::Ok;
  if (value == "OkCancel") return MessageButtons::OkCancel;
  if (value == "YesNo") return MessageButtons::YesNo;
  return std::unexpected(invalid_value_text(value, "one of `Ok`, `OkCancel`, `YesNo`"));
}

// Wraps a reader so that an explicit JSON null counts as "not given" and leaves the default to the
// caller, while a value the reader refuses stays an error.
template <typename T, typename Reader>
std::expected<std::optional<T>, std::string> optional_arg(const Invoke& invoke,
                                                          std::string_view key, Reader reader) {
  return invoke.arg_with<std::optional<T>>(
      key, [&](const nlohmann::json& value) -> std::expected<std::optional<T>, std::string> {
        if (value.is_null()) return std::optional<T>();
        auto read = reader(value);
        if (!read) return std::unexpected(std::move(read.error()));
        return std::optional<T>(*read);
      });
}

// Arguments are checked in the order message, title, kind, buttons, and the first failure is the
// one reported. Without the optional ones the box has an empty title, the Info level and a single
// Ok button.
std::expected<MessageBoxOptions, std::string> message_options(const Invoke& invoke) {
  auto text = invoke.arg<std::string>("message");
  if (!text) return std::unexpected(text.error());
  auto title = invoke.arg<std::optional<std::string>>("title");
  if (!title) return std::unexpected(title.error());
  auto level = optional_arg<MessageLevel>(invoke, "kind", read_level);
  if (!level) return std::unexpected(level.error());
  auto buttons = optional_arg<MessageButtons>(invoke, "buttons", read_buttons);
  if (!buttons) return std::unexpected(buttons.error());

  MessageBoxOptions options;
  options.text = std::move(*text);
  options.title = title->value_or("");
  options.level = level->value_or(MessageLevel::Info);
  options.buttons = buttons->value_or(MessageButtons::Ok);
  options.parent_window = invoke.calling_window().label();
  return options;
}

std::string location_text(const FileLocation& location) {
  return std::visit(
      [](const auto& place) -> std::string {
        // The choice must be made at compile time: the branch not taken would name a member its
        // type lacks.
        if constexpr (std::is_same_v<std::decay_t<decltype(place)>, FilePathLocation>) {
          return place.path;
        } else {
          return place.url;
        }
      },
      location);
}

class DialogPlugin final : public Plugin {
 public:
  const std::string& name() const override { return name_; }

  // False means the command is not one of this plugin's. A known command returns true even when it
  // was rejected, because the page has its answer or will get it through the resolver.
  bool invoke(Invoke& invoke) override {
    const std::string& command = invoke.command();
    if (command == "message") {
      message(invoke);
    } else if (command == "open") {
      open(invoke);
    } else if (command == "save") {
      invoke.resolver().reject("save dialogs are not supported");
    } else {
      return false;
    }
    return true;
  }

 private:
  // The box is shown without waiting for it; the page's call stays pending until the user
  // answers, and no thread is held meanwhile.
  static void message(Invoke& invoke) {
    auto options = message_options(invoke);
    if (!options) return invoke.resolver().reject(options.error());
    // The lambda takes over the resolver, so `invoke` must not be used to answer after this point.
    // It is mutable because a captured object is otherwise const inside the call.
    invoke.app().open_message_box(*options, [resolver = std::move(invoke.resolver())](
                                                bool yes) mutable { resolver.resolve(yes); });
  }

  static void open(Invoke& invoke) {
    auto options = invoke.arg<std::optional<nlohmann::json>>("options");
    if (!options) return invoke.resolver().reject(options.error());
    // Options that are missing or not an object become an empty object, so the lookups below need
    // no further checks; without "directory" the call is then rejected.
    const nlohmann::json settings =
        *options && (*options)->is_object() ? **options : nlohmann::json::object();
    // Only a JSON true counts; a missing key, the number 1 or the string "true" all read as false.
    const auto flag = [&settings](const char* key) {
      const auto it = settings.find(key);
      return it != settings.end() && it->is_boolean() && it->get<bool>();
    };
    if (!flag("directory")) return invoke.resolver().reject("file open dialogs are not supported");
    FolderDialogOptions dialog;
    if (auto title = settings.find("title"); title != settings.end() && title->is_string()) {
      dialog.title = title->get<std::string>();
    }
    if (auto start = settings.find("defaultPath"); start != settings.end() && start->is_string()) {
      dialog.directory = start->get<std::string>();
    }
    dialog.parent_window = invoke.calling_window().label();
    const bool multiple = flag("multiple");
    // Holding the resolver through a shared_ptr keeps this lambda copyable, and its copies share
    // the one resolver.
    invoke.app().pick_folder(
        std::move(dialog), [multiple, resolver = std::make_shared<InvokeResolver>(std::move(
                                          invoke.resolver()))](std::optional<FileLocation> choice) {
          // No choice is a normal result, answered with null rather than an error.
          if (!choice) return resolver->resolve(nullptr);
          std::string path = location_text(*choice);
          // The dialog yields one folder at most, so "multiple" only changes the shape of the
          // answer: "/home/a" becomes ["/home/a"].
          if (multiple) return resolver->resolve(nlohmann::json::array({path}));
          resolver->resolve(path);
        });
  }

  std::string name_ = "dialog";
};

}  // namespace

std::unique_ptr<Plugin> dialog_plugin() {
  return std::make_unique<DialogPlugin>();
}

}  // namespace hostkit::plugins
