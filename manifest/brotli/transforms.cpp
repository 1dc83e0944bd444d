/*
 * Writes a dictionary word to the output after an edit chosen by number: a prefix, the word kept
 * whole, shortened or upper-cased, then a suffix. append_transformed_word looks the edit up in a
 * constant table, appends the three parts in order and changes case in the copy already in the
 * output, so the dictionary bytes stay as they are. uppercase_at handles one character and returns
 * its length, which lets the caller step through a word.
 */
#include "manifest/brotli/transforms.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kivo::manifest::brotli {

namespace {

// The two omitting kinds shorten the word while it is copied; the upper-case kinds act on the copy
// afterwards, on its first character or on each character in turn.
enum class Kind : std::uint8_t { Identity, OmitLast, UppercaseFirst, UppercaseAll, OmitFirst };

struct Transform {
  std::string_view prefix;
  Kind kind;
  std::uint8_t amount;  // letters cut off by OmitLast and OmitFirst
  std::string_view suffix;
};

using K = Kind;

// The position in this table is the transform number that a stream encodes, so entries may not be
// moved, inserted or removed. Number 49 drops the last letter and adds "ing ", which would turn
// "make" into "making ".
constexpr std::array<Transform, TRANSFORM_COUNT> TRANSFORMS{{
    {"", K::Identity, 0, ""},           {"", K::Identity, 0, " "},
    {" ", K::Identity, 0, " "},         {"", K::OmitFirst, 1, ""},
    {"", K::UppercaseFirst, 0, " "},    {"", K::Identity, 0, " the "},
    {" ", K::Identity, 0, ""},          {"s ", K::Identity, 0, " "},
    {"", K::Identity, 0, " of "},       {"", K::UppercaseFirst, 0, ""},
    {"", K::Identity, 0, " and "},      {"", K::OmitFirst, 2, ""},
    {"", K::OmitLast, 1, ""},           {", ", K::Identity, 0, " "},
    {"", K::Identity, 0, ", "},         {" ", K::UppercaseFirst, 0, " "},
    {"", K::Identity, 0, " in "},       {"", K::Identity, 0, " to "},
    {"e ", K::Identity, 0, " "},        {"", K::Identity, 0, "\""},
    {"", K::Identity, 0, "."},          {"", K::Identity, 0, "\">"},
    {"", K::Identity, 0, "\n"},         {"", K::OmitLast, 3, ""},
    {"", K::Identity, 0, "]"},          {"", K::Identity, 0, " for "},
    {"", K::OmitFirst, 3, ""},          {"", K::OmitLast, 2, ""},
    {"", K::Identity, 0, " a "},        {"", K::Identity, 0, " that "},
    {" ", K::UppercaseFirst, 0, ""},    {"", K::Identity, 0, ". "},
    {".", K::Identity, 0, ""},          {" ", K::Identity, 0, ", "},
    {"", K::OmitFirst, 4, ""},          {"", K::Identity, 0, " with "},
    {"", K::Identity, 0, "'"},          {"", K::Identity, 0, " from "},
    {"", K::Identity, 0, " by "},       {"", K::OmitFirst, 5, ""},
    {"", K::OmitFirst, 6, ""},          {" the ", K::Identity, 0, ""},
    {"", K::OmitLast, 4, ""},           {"", K::Identity, 0, ". The "},
    {"", K::UppercaseAll, 0, ""},       {"", K::Identity, 0, " on "},
    {"", K::Identity, 0, " as "},       {"", K::Identity, 0, " is "},
    {"", K::OmitLast, 7, ""},           {"", K::OmitLast, 1, "ing "},
    {"", K::Identity, 0, "\n\t"},       {"", K::Identity, 0, ":"},
    {" ", K::Identity, 0, ". "},        {"", K::Identity, 0, "ed "},
    {"", K::OmitFirst, 9, ""},          {"", K::OmitFirst, 7, ""},
    {"", K::OmitLast, 6, ""},           {"", K::Identity, 0, "("},
    {"", K::UppercaseFirst, 0, ", "},   {"", K::OmitLast, 8, ""},
    {"", K::Identity, 0, " at "},       {"", K::Identity, 0, "ly "},
    {" the ", K::Identity, 0, " of "},  {"", K::OmitLast, 5, ""},
    {"", K::OmitLast, 9, ""},           {" ", K::UppercaseFirst, 0, ", "},
    {"", K::UppercaseFirst, 0, "\""},   {".", K::Identity, 0, "("},
    {"", K::UppercaseAll, 0, " "},      {"", K::UppercaseFirst, 0, "\">"},
    {"", K::Identity, 0, "=\""},        {" ", K::Identity, 0, "."},
    {".com/", K::Identity, 0, ""},      {" the ", K::Identity, 0, " of the "},
    {"", K::UppercaseFirst, 0, "'"},    {"", K::Identity, 0, ". This "},
    {"", K::Identity, 0, ","},          {".", K::Identity, 0, " "},
    {"", K::UppercaseFirst, 0, "("},    {"", K::UppercaseFirst, 0, "."},
    {"", K::Identity, 0, " not "},      {" ", K::Identity, 0, "=\""},
    {"", K::Identity, 0, "er "},        {" ", K::UppercaseAll, 0, " "},
    {"", K::Identity, 0, "al "},        {" ", K::UppercaseAll, 0, ""},
    {"", K::Identity, 0, "='"},         {"", K::UppercaseAll, 0, "\""},
    {"", K::UppercaseFirst, 0, ". "},   {" ", K::Identity, 0, "("},
    {"", K::Identity, 0, "ful "},       {" ", K::UppercaseFirst, 0, ". "},
    {"", K::Identity, 0, "ive "},       {"", K::Identity, 0, "less "},
    {"", K::UppercaseAll, 0, "'"},      {"", K::Identity, 0, "est "},
    {" ", K::UppercaseFirst, 0, "."},   {"", K::UppercaseAll, 0, "\">"},
    {" ", K::Identity, 0, "='"},        {"", K::UppercaseFirst, 0, ","},
    {"", K::Identity, 0, "ize "},       {"", K::UppercaseAll, 0, "."},
    {"\xc2\xa0", K::Identity, 0, ""},   {" ", K::Identity, 0, ","},
    {"", K::UppercaseFirst, 0, "=\""},  {"", K::UppercaseAll, 0, "=\""},
    {"", K::Identity, 0, "ous "},       {"", K::UppercaseAll, 0, ", "},
    {"", K::UppercaseFirst, 0, "='"},   {" ", K::UppercaseFirst, 0, ","},
    {" ", K::UppercaseAll, 0, "=\""},   {" ", K::UppercaseAll, 0, ", "},
    {"", K::UppercaseAll, 0, ","},      {"", K::UppercaseAll, 0, "("},
    {"", K::UppercaseAll, 0, ". "},     {" ", K::UppercaseAll, 0, "."},
    {"", K::UppercaseAll, 0, "='"},     {" ", K::UppercaseAll, 0, ". "},
    {" ", K::UppercaseFirst, 0, "=\""}, {" ", K::UppercaseAll, 0, "='"},
    {" ", K::UppercaseFirst, 0, "='"},
}};

// Upper-cases the character that starts at `at` (an ASCII letter, or the last byte of a two-
// or three-byte UTF-8 sequence flipped the brotli way) and returns its length in bytes.
std::size_t uppercase_at(std::span<std::uint8_t> word, std::size_t at) {
  const std::uint8_t lead = word[at];
  if (lead < 0xc0) {
    // Flipping the bit of value 32 turns a (97) into A (65). Other bytes below 0xc0, such as
    // digits, stay unchanged and still count as one character.
    if (lead >= 'a' && lead <= 'z') word[at] ^= 32;
    return 1;
  }
  if (lead < 0xe0) {
    // The bit is flipped whatever the character is, so some results are not real upper case. The
    // bytes c3 a9 become c3 89, which does turn é into É.
    if (at + 1 < word.size()) word[at + 1] ^= 32;
    return 2;
  }
  // When the word ends inside a sequence nothing is flipped, and the returned length can point
  // past the end, which simply finishes the calling loop.
  if (at + 2 < word.size()) word[at + 2] ^= 5;
  return 3;
}

}  // namespace

// id must index the table, which copy_dictionary_word ensures by comparing it with
// TRANSFORM_COUNT. word must not point into out, since the insertions can move that buffer.
void append_transformed_word(unsigned id, std::span<const std::uint8_t> word,
                             std::vector<std::uint8_t>& out) {
  const Transform& transform = TRANSFORMS[id];
  out.insert(out.end(), transform.prefix.begin(), transform.prefix.end());

  std::size_t first = 0;
  std::size_t last = word.size();
  // The cut is limited to the word's length, so omitting 9 letters from a 4-byte word leaves an
  // empty middle part instead of wrapping below zero.
  if (transform.kind == Kind::OmitFirst) first = std::min<std::size_t>(transform.amount, last);
  if (transform.kind == Kind::OmitLast) last -= std::min<std::size_t>(transform.amount, last);
  const std::size_t start = out.size();
  out.insert(out.end(), word.begin() + static_cast<std::ptrdiff_t>(first),
             word.begin() + static_cast<std::ptrdiff_t>(last));
  // The span is taken after the insertion, which may have moved the buffer, and must not be used
  // once the suffix is appended. It covers just the word, so prefix and suffix keep their case.
  const std::span<std::uint8_t> copied(out.data() + start, last - first);
  if (!copied.empty() && transform.kind == Kind::UppercaseFirst) uppercase_at(copied, 0);
  if (transform.kind == Kind::UppercaseAll) {
    for (std::size_t at = 0; at < copied.size();)
      at += uppercase_at(copied, at);
  }
  out.insert(out.end(), transform.suffix.begin(), transform.suffix.end());
}

}  // namespace kivo::manifest::brotli
