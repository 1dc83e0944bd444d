#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hostkit::url {

// An optional string that keeps its buffer across reset(), so that a record reused between
// parses does not allocate its query and fragment again each time.
class OptionalString {
 public:
  OptionalString() = default;
  OptionalString(std::nullopt_t) {}
  OptionalString(std::string value) : value_(std::move(value)), engaged_(true) {}

  OptionalString& operator=(std::string value) {
    value_ = std::move(value);
    engaged_ = true;
    return *this;
  }
  OptionalString& operator=(std::nullopt_t) {
    reset();
    return *this;
  }

  std::string& emplace() {
    value_.clear();
    engaged_ = true;
    return value_;
  }
  void reset() {
    value_.clear();
    engaged_ = false;
  }

  bool has_value() const { return engaged_; }
  explicit operator bool() const { return engaged_; }
  std::string& operator*() { return value_; }
  const std::string& operator*() const { return value_; }
  std::string* operator->() { return &value_; }
  const std::string* operator->() const { return &value_; }
  std::string value_or(std::string_view fallback) const {
    return engaged_ ? value_ : std::string(fallback);
  }

 private:
  std::string value_;
  bool engaged_ = false;
};

// The URL record of the URL Standard in a mutable form for the parser and the setters.
// The path is kept serialised: "/seg/seg" for a list path (the empty list is ""), the text
// itself for an opaque path.
struct UrlRecord {
  std::string scheme;
  std::string username;
  std::string password;
  OptionalString host;  // serialised host; "" is the empty host
  std::optional<std::uint16_t> port;
  std::string path;
  bool opaque_path = false;
  OptionalString query;
  OptionalString fragment;

  void clear() {
    scheme.clear();
    username.clear();
    password.clear();
    host.reset();
    port.reset();
    path.clear();
    opaque_path = false;
    query.reset();
    fragment.reset();
  }

  bool includes_credentials() const { return !username.empty() || !password.empty(); }
  bool cannot_have_credentials_or_port() const {
    return !host || host->empty() || scheme == "file";
  }
};

bool is_special_scheme(std::string_view scheme);
// The special scheme's default port; nothing for "file" and for other schemes.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace hostkit::url
