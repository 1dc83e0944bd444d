/*
 * Builds version-4 UUIDs by filling 16 bytes with random data, fixing the version and variant
 * bits, and writing the bytes as hexadecimal text.
 */
#include "base/uuid.h"

#include <span>

#include "base/random_bytes.h"

namespace base {

UuidBytes new_uuid_v4_bytes() {
  UuidBytes bytes{};
  fill_os_random(std::as_writable_bytes(std::span(bytes)));
  // The masks keep the remaining bits random: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF in
  // byte 8.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  return bytes;
}

std::string format_uuid(const UuidBytes& bytes) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(HEX[bytes[i] >> 4]);
    text.push_back(HEX[bytes[i] & 0x0F]);
  }
  return text;
}

std::string new_uuid_v4() {
  return format_uuid(new_uuid_v4_bytes());
}

}  // namespace base
