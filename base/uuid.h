#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace base {

using UuidBytes = std::array<std::uint8_t, 16>;

// 16 random bytes with the version nibble set to 4 and the variant bits to 10.
UuidBytes new_uuid_v4_bytes();

// Lowercase hyphenated 8-4-4-4-12 text, 36 characters.
std::string format_uuid(const UuidBytes& bytes);

// A random version-4 UUID as text; a failing random source is fatal.
std::string new_uuid_v4();

}  // namespace base
