/*
 * Declares lookups that classify single code points for IDNA and identifier checks.
 */
#pragma once

#include <cstdint>

namespace hostkit::url::unicode {

// IDNA mapping status (UTS #46 with UseSTD3ASCIIRules off).
enum class IdnaStatus : std::uint8_t { valid, mapped, ignored, disallowed, deviation };

struct IdnaMapping {
  IdnaStatus status;
  // Points into a shared table and is not owned; null, with length 0, when the table has no entry
  // for the code point.
  const char32_t* mapping;  // for `mapped`
  std::uint8_t mapping_length;
};

// Table values are cast straight to this type, so the order is fixed. L, being 0, is also the
// answer for code points outside the table.
enum class BidiClass : std::uint8_t {
  L,
  R,
  AL,
  EN,
  ES,
  ET,
  AN,
  CS,
  NSM,
  BN,
  B,
  S,
  WS,
  ON,
  LRE,
  LRO,
  RLE,
  RLO,
  PDF,
  LRI,
  RLI,
  FSI,
  PDI,
};

enum class JoiningType : std::uint8_t { U, L, R, D, T, C };

IdnaMapping idna_mapping(char32_t cp);
std::uint8_t combining_class(char32_t cp);
bool is_mark(char32_t cp);
BidiClass bidi_class(char32_t cp);
JoiningType joining_type(char32_t cp);
bool is_id_start(char32_t cp);
bool is_id_continue(char32_t cp);

}  // namespace hostkit::url::unicode
