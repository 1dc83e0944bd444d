/*
 * Converts one JSON value into a C++ type, chosen at compile time by specialising `ArgReader`.
 * `Invoke::arg_with` asks `optional` whether the key may be missing, then takes either `absent()`
 * or the result of reading the value. The optional and vector readers call the reader of their
 * element type, so they nest. A reader returns only the cause of a failure; `arg_with` adds the
 * key and command.
 */
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace hostkit {

// What a JSON value is, in the reader's words: "integer `5`", "string \"x\"", "map".
std::string describe_json_value(const nlohmann::json& value);
// "invalid type: {what the value is}, expected {expected}"
std::string invalid_type_text(const nlohmann::json& value, std::string_view expected);

// How a page argument of type T is read from JSON. Specialise it for records, or pass a reader
// to Invoke::arg_with. `optional` says whether a missing key is allowed; `absent()` is the
// value read then.
template <typename T, typename Enable = void>
struct ArgReader;

template <typename T>
struct RequiredArg {
  static constexpr bool optional = false;
  // The empty error text does not reach a page through `arg_with`: with `optional` false, `lookup`
  // has already failed with the missing-key text before `absent()` could be called.
  static std::expected<T, std::string> absent() { return std::unexpected(std::string()); }
};

template <>
struct ArgReader<std::string> : RequiredArg<std::string> {
  static std::expected<std::string, std::string> read(const nlohmann::json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type_text(value, "a string"));
    return value.get<std::string>();
  }
};

template <>
struct ArgReader<bool> : RequiredArg<bool> {
  static std::expected<bool, std::string> read(const nlohmann::json& value) {
    if (!value.is_boolean()) return std::unexpected(invalid_type_text(value, "a boolean"));
    return value.get<bool>();
  }
};

template <>
struct ArgReader<nlohmann::json> : RequiredArg<nlohmann::json> {
  static std::expected<nlohmann::json, std::string> read(const nlohmann::json& value) {
    return value;
  }
};

// Integers within the type's range; a number with a fraction is of the wrong type.
template <typename T>
struct ArgReader<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
    : RequiredArg<T> {
  // Defined at the end of the header because its body calls helpers that are declared only further
  // down.
  static std::expected<T, std::string> read(const nlohmann::json& value);
};

template <typename T>
struct ArgReader<T, std::enable_if_t<std::is_floating_point_v<T>>> : RequiredArg<T> {
  static std::expected<T, std::string> read(const nlohmann::json& value) {
    // Integers pass too, so a page may write 3 for 3.0. Integers beyond 2^53 may be rounded on the
    // way through double.
    if (!value.is_number()) {
      return std::unexpected(invalid_type_text(value, sizeof(T) == 4 ? "f32" : "f64"));
    }
    return static_cast<T>(value.get<double>());
  }
};

// A missing key or null reads as none.
template <typename T>
struct ArgReader<std::optional<T>> {
  static constexpr bool optional = true;
  static std::expected<std::optional<T>, std::string> absent() { return std::optional<T>(); }
  static std::expected<std::optional<T>, std::string> read(const nlohmann::json& value) {
    // Tested before the inner reader, which for most types would refuse null. A value that is
    // present but wrong is still an error, not none.
    if (value.is_null()) return std::optional<T>();
    auto inner = ArgReader<T>::read(value);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::optional<T>(std::move(*inner));
  }
};

template <typename T>
struct ArgReader<std::vector<T>> : RequiredArg<std::vector<T>> {
  static std::expected<std::vector<T>, std::string> read(const nlohmann::json& value) {
    if (!value.is_array()) return std::unexpected(invalid_type_text(value, "a sequence"));
    std::vector<T> out;
    out.reserve(value.size());
    for (const auto& element : value) {
      auto item = ArgReader<T>::read(element);
      // The first bad element fails the whole list, and its error does not say which position it
      // had. A null element passes only if the element type accepts null.
      if (!item) return std::unexpected(std::move(item.error()));
      out.push_back(std::move(*item));
    }
    return out;
  }
};

std::string integer_type_name(bool is_signed, std::size_t bytes);
std::string invalid_value_text(const nlohmann::json& value, std::string_view expected);

template <typename T>
std::expected<T, std::string>
ArgReader<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>::read(
    const nlohmann::json& value) {
  const std::string expected = integer_type_name(std::is_signed_v<T>, sizeof(T));
  // Must come before the integer test below, which is true for unsigned numbers as well; values
  // above the signed 64-bit maximum would otherwise be misread as negative.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // Compared in 64 bits before narrowing: 300 for a u8 gives "invalid value: integer `300`,
    // expected u8" instead of wrapping to 44.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return std::unexpected(invalid_value_text(value, expected));
    }
    return static_cast<T>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      return std::unexpected(invalid_value_text(value, expected));
    } else {
      // Both ends are inclusive: an i8 accepts -128 and refuses -129.
      if (number < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          number > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
        return std::unexpected(invalid_value_text(value, expected));
      }
      return static_cast<T>(number);
    }
  }
  // Floats land here, even 1.0, and so do integers too large for 64 bits, which the JSON parser
  // stores as floats.
  return std::unexpected(invalid_type_text(value, expected));
}

}  // namespace hostkit
