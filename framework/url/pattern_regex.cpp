/*
 * Compiles an ECMAScript-style regular expression into a node tree and matches it by backtracking.
 * RegexParser reads the pattern by recursive descent, keeping the first error, and compile stores
 * the finished tree with its group count. exec builds a fresh Matcher, which walks the tree from
 * position 0 and passes the rest of the match along as a continuation: a false result sends the
 * walk back to the next choice. Captures and the step budget belong to that Matcher, while the
 * tree is just read.
 */
#include "framework/url/pattern_regex.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "base/json_escape.h"

namespace hostkit::url {

namespace {

// Both ends are included, so a single character has first equal to last.
struct Range {
  char32_t first;
  char32_t last;
};

enum class Kind {
  empty,
  literal,
  class_set,
  any,
  sequence,
  alternation,
  group,
  repeat,
  line_start,
  line_end,
  word_boundary,
  not_word_boundary,
  look,
};

// Doubles as an ordinary maximum, so the matcher compares counts with it and needs no special
// case.
constexpr int UNBOUNDED = INT_MAX;

// Steps a single match may take before it is given up as no match: patterns come from the
// program, but the inputs do not, and a match must never hang.
constexpr long STEP_BUDGET = 2'000'000;

}  // namespace

// One struct for all kinds; the kind decides which fields mean anything. A repeat, group or look
// has exactly one child, a sequence or alternation has a list.
struct PatternRegex::Node {
  Kind kind = Kind::empty;
  char32_t literal = 0;
  std::vector<Range> ranges;  // class_set
  bool negated = false;       // class_set, look
  std::vector<std::unique_ptr<Node>> children;
  int group_index = -1;  // group: capture index, or -1 for "(?:"
  int min = 0;           // repeat
  int max = 0;
  bool greedy = true;
  bool behind = false;  // look
};

namespace {

using Node = PatternRegex::Node;

std::unique_ptr<Node> make(Kind kind) {
  auto node = std::make_unique<Node>();
  node->kind = kind;
  return node;
}

const std::vector<Range>& digit_ranges() {
  static const std::vector<Range> r{{'0', '9'}};
  return r;
}
const std::vector<Range>& word_ranges() {
  static const std::vector<Range> r{{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
  return r;
}
// The white space and line terminators that ECMAScript counts as \s, including U+FEFF.
const std::vector<Range>& space_ranges() {
  static const std::vector<Range> r{
      {0x09, 0x0D},     {0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680}, {0x2000, 0x200A},
      {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};
  return r;
}

// The complement of sorted, non-overlapping ranges.
std::vector<Range> complement(std::vector<Range> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.first < b.first; });
  std::vector<Range> out;
  // The lowest code point not yet covered. For the digits it goes from 0 to ':' and the result is
  // 0 to '/' and ':' to U+10FFFF.
  char32_t next = 0;
  for (const Range& r : ranges) {
    if (r.first > next) out.push_back({next, r.first - 1});
    // Moves forward only, so a range lying inside an earlier one can't reopen a gap.
    if (r.last + 1 > next) next = r.last + 1;
  }
  if (next <= 0x10FFFF) out.push_back({next, 0x10FFFF});
  return out;
}

bool is_syntax_char(char32_t c) {
  return c == '^' || c == '$' || c == '\\' || c == '.' || c == '*' || c == '+' || c == '?' ||
         c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}' || c == '|';
}

// The callers take a negative result to mean that c is not a hex digit.
int hex_digit(char32_t c) {
  return base::hex_digit_value(c);
}

// Methods share pos_ and error_. After a failure they still return a node, so callers needn't test
// each result; alternative stops its loop on the error and parse drops the tree.
class RegexParser {
 public:
  explicit RegexParser(std::u32string_view pattern) : p_(pattern) {}

  std::expected<std::unique_ptr<Node>, std::string> parse() {
    auto node = disjunction();
    if (!error_.empty()) return std::unexpected(error_);
    // With no error recorded, the top-level disjunction can stop early only at a ")" that no group
    // opened.
    if (pos_ != p_.size()) return std::unexpected("unmatched \")\" in regular expression");
    return node;
  }
  int group_count() const { return groups_; }

 private:
  bool done() const { return pos_ >= p_.size(); }
  // Gives 0 past the end, which lets callers look ahead without bounds checks. A real U+0000 in
  // the pattern looks the same, so done() decides where that matters.
  char32_t peek(std::size_t ahead = 0) const {
    return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : U'\0';
  }
  bool eat(char32_t c) {
    if (done() || p_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  std::unique_ptr<Node> fail(std::string text) {
    // The first message wins: callers further out often fail as a consequence, for instance on a
    // missing ")", and would hide the cause.
    if (error_.empty()) error_ = std::move(text);
    return make(Kind::empty);
  }

  std::unique_ptr<Node> disjunction() {
    auto first = alternative();
    // A lone alternative is returned without an alternation node around it.
    if (done() || peek() != '|') return first;
    auto alt = make(Kind::alternation);
    alt->children.push_back(std::move(first));
    while (eat('|'))
      alt->children.push_back(alternative());
    return alt;
  }

  std::unique_ptr<Node> alternative() {
    auto seq = make(Kind::sequence);
    while (!done() && peek() != '|' && peek() != ')' && error_.empty()) {
      seq->children.push_back(term());
    }
    // May be empty, as in "a|" or "()"; an empty sequence matches without consuming anything.
    return seq;
  }

  // Anchors and word boundaries return before quantifier is reached. In "^*" the star is therefore
  // read as the next term, where atom rejects it.
  std::unique_ptr<Node> term() {
    const char32_t c = peek();
    if (c == '^') {
      ++pos_;
      return make(Kind::line_start);
    }
    if (c == '$') {
      ++pos_;
      return make(Kind::line_end);
    }
    if (c == '\\' && (peek(1) == 'b' || peek(1) == 'B')) {
      const bool boundary = peek(1) == 'b';
      pos_ += 2;
      return make(boundary ? Kind::word_boundary : Kind::not_word_boundary);
    }
    // Has to be recognised before atom, which accepts "(?" just when ":" follows. A named group
    // such as "(?<n>a)" passes this test by and is refused there.
    if (c == '(' && peek(1) == '?' &&
        (peek(2) == '=' || peek(2) == '!' ||
         (peek(2) == '<' && (peek(3) == '=' || peek(3) == '!')))) {
      auto look = make(Kind::look);
      pos_ += 2;
      if (eat('<')) look->behind = true;
      // The condition above has made sure that this character is "=" or "!".
      look->negated = p_[pos_++] == '!';
      look->children.push_back(disjunction());
      if (!eat(')')) return fail("unterminated group in regular expression");
      // Only look-aheads may be quantified in the web's syntax; Unicode mode forbids both.
      if (!done() && (peek() == '*' || peek() == '+' || peek() == '?' || peek() == '{')) {
        return fail("nothing to repeat in regular expression");
      }
      return look;
    }
    auto atom_node = atom();
    return quantifier(std::move(atom_node));
  }

  // Wraps the atom in a repeat node, or hands it back untouched when no quantifier follows. A
  // second quantifier, as in "a**", is left for the next term, which fails on it.
  std::unique_ptr<Node> quantifier(std::unique_ptr<Node> atom_node) {
    int min = 0;
    int max = 0;
    const char32_t c = peek();
    if (c == '*') {
      min = 0;
      max = UNBOUNDED;
    } else if (c == '+') {
      min = 1;
      max = UNBOUNDED;
    } else if (c == '?') {
      min = 0;
      max = 1;
    } else if (c == '{') {
      const std::size_t start = pos_;
      ++pos_;
      // Gives nothing when no digit is next, which is an error for the lower bound but means "no
      // limit" for the upper one.
      auto number = [this]() -> std::optional<int> {
        if (done() || peek() < '0' || peek() > '9') return std::nullopt;
        long value = 0;
        while (!done() && peek() >= '0' && peek() <= '9') {
          value = std::min<long>(value * 10 + (peek() - '0'), UNBOUNDED);
          ++pos_;
        }
        return static_cast<int>(value);
      };
      auto lo = number();
      if (!lo) {
        pos_ = start;
        return fail("lone quantifier brackets in regular expression");
      }
      // "{3}" gives 3 and 3, "{3,5}" gives 3 and 5, and "{3,}" gives 3 and UNBOUNDED.
      min = max = *lo;
      if (eat(',')) max = number().value_or(UNBOUNDED);
      if (!eat('}')) return fail("incomplete quantifier in regular expression");
      if (max < min) return fail("numbers out of order in quantifier");
      // Steps back onto the "}" so that the shared increment below consumes the last character of
      // any of the four quantifiers.
      --pos_;
    } else {
      return atom_node;
    }
    ++pos_;
    auto repeat = make(Kind::repeat);
    repeat->min = min;
    repeat->max = max;
    // A "?" after the quantifier makes it lazy: shorter matches are tried first.
    repeat->greedy = !eat('?');
    repeat->children.push_back(std::move(atom_node));
    return repeat;
  }

  std::unique_ptr<Node> atom() {
    // Needs at least one character left, which alternative checks before it calls term.
    const char32_t c = p_[pos_++];
    switch (c) {
      case '.':
        return make(Kind::any);
      case '(': {
        auto group = make(Kind::group);
        if (eat('?')) {
          if (!eat(':')) return fail("unsupported group in regular expression");
        } else {
          // Numbered before its content is parsed, so groups count by their opening parenthesis:
          // in "((a)b)" the outer one is 1 and the inner one 2.
          group->group_index = ++groups_;
        }
        group->children.push_back(disjunction());
        if (!eat(')')) return fail("unterminated group in regular expression");
        return group;
      }
      case '[':
        return class_set();
      case '\\':
        return escape();
      case '*':
      case '+':
      case '?':
        return fail("nothing to repeat in regular expression");
      case ')':
        return fail("unmatched \")\" in regular expression");
      case '{':
      case '}':
      case ']':
        return fail("lone quantifier brackets in regular expression");
      default: {
        auto lit = make(Kind::literal);
        lit->literal = c;
        return lit;
      }
    }
  }

  // After a backslash outside or inside a class. Class escapes fill `ranges`; a character
  // escape sets `out`.
  bool character_escape(char32_t& out, std::vector<Range>* ranges, bool in_class) {
    // A false result has two meanings: a class escape was added to ranges, or the parse failed.
    // Callers within a class tell them apart by error_.
    if (done()) {
      fail("\\ at end of regular expression");
      return false;
    }
    const char32_t c = p_[pos_++];
    switch (c) {
      case 'd':
      case 'D':
      case 'w':
      case 'W':
      case 's':
      case 'S': {
        // The upper-case letter is the complement of the lower-case one, so \D is built from the
        // \d ranges.
        const char32_t lower = c | 0x20;
        std::vector<Range> set = lower == 'd'   ? digit_ranges()
                                 : lower == 'w' ? word_ranges()
                                                : space_ranges();
        if (c != lower) set = complement(set);
        ranges->insert(ranges->end(), set.begin(), set.end());
        return false;
      }
      case 't':
        out = '\t';
        return true;
      case 'n':
        out = '\n';
        return true;
      case 'v':
        out = '\v';
        return true;
      case 'f':
        out = '\f';
        return true;
      case 'r':
        out = '\r';
        return true;
      case 'b':
        // Backspace inside a class. Outside one, term has already taken \b as a word boundary.
        if (in_class) {
          out = '\b';
          return true;
        }
        break;
      case '-':
        if (in_class) {
          out = '-';
          return true;
        }
        break;
      case '0':
        // \0 is refused when a digit follows, since that would be an octal escape.
        if (peek() < '0' || peek() > '9') {
          out = 0;
          return true;
        }
        break;
      case 'c':
        if ((peek() | 0x20) >= 'a' && (peek() | 0x20) <= 'z') {
          // Either case gives the same control character: 'J' is 74 and 'j' is 106, and both leave
          // 10, a line feed.
          out = p_[pos_++] % 32;
          return true;
        }
        break;
      case 'x':
        if (hex_digit(peek()) >= 0 && hex_digit(peek(1)) >= 0) {
          out = static_cast<char32_t>(hex_digit(peek()) * 16 + hex_digit(peek(1)));
          pos_ += 2;
          return true;
        }
        break;
      case 'u':
        return unicode_escape(out);
      default:
        // A character may be escaped to stand for itself just when it has a meaning in the syntax,
        // or is "/". Other letters are errors instead of being taken literally.
        if (is_syntax_char(c) || c == '/') {
          out = c;
          return true;
        }
        break;
    }
    fail("unsupported escape in regular expression");
    return false;
  }

  bool unicode_escape(char32_t& out) {
    if (eat('{')) {
      char32_t value = 0;
      std::size_t digits = 0;
      while (!done() && hex_digit(peek()) >= 0) {
        value = value * 16 + static_cast<char32_t>(hex_digit(p_[pos_++]));
        // Stopping here keeps value from overflowing however many digits follow; the test below
        // then reports it.
        if (value > 0x10FFFF) break;
        ++digits;
      }
      if (digits == 0 || value > 0x10FFFF || !eat('}')) {
        fail("invalid Unicode escape in regular expression");
        return false;
      }
      out = value;
      return true;
    }
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = hex_digit(peek());
      if (d < 0) {
        fail("invalid Unicode escape in regular expression");
        return false;
      }
      value = value * 16 + static_cast<char32_t>(d);
      ++pos_;
    }
    // A surrogate pair written as two escapes is one code point.
    if (value >= 0xD800 && value <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
      char32_t low = 0;
      bool ok = true;
      for (int i = 0; i < 4; ++i) {
        // pos_ still stands on the second backslash, so the digits are at offsets 2 to 5 and the
        // whole escape is 6 characters long.
        const int d = hex_digit(peek(2 + i));
        if (d < 0) ok = false;
        low = low * 16 + static_cast<char32_t>(std::max(d, 0));
      }
      if (ok && low >= 0xDC00 && low <= 0xDFFF) {
        pos_ += 6;
        value = base::combine_surrogates(value, low);
      }
    }
    out = value;
    return true;
  }

  std::unique_ptr<Node> escape() {
    // Caught before character_escape to give a more exact message for syntax that ECMAScript has
    // but this parser doesn't take.
    if (peek() >= '1' && peek() <= '9') return fail("back-references are not supported");
    if (peek() == 'k' || peek() == 'p' || peek() == 'P') {
      return fail("unsupported escape in regular expression");
    }
    char32_t cp = 0;
    std::vector<Range> ranges;
    if (character_escape(cp, &ranges, false)) {
      auto lit = make(Kind::literal);
      lit->literal = cp;
      return lit;
    }
    // Either a class escape such as \d or a failure. After a failure the set is meaningless, but
    // parse discards it.
    auto set = make(Kind::class_set);
    set->ranges = std::move(ranges);
    return set;
  }

  // One class member: a single code point (returns true) or a class escape added to `ranges`.
  bool class_atom(char32_t& out, std::vector<Range>& ranges) {
    const char32_t c = p_[pos_++];
    if (c == '\\') {
      if (peek() == 'p' || peek() == 'P' || peek() == 'k') {
        fail("unsupported escape in regular expression");
        return false;
      }
      return character_escape(out, &ranges, true);
    }
    if (c == '[') {
      // Nested classes and set operations belong to the "v" flag.
      fail("unsupported class syntax in regular expression");
      return false;
    }
    out = c;
    return true;
  }

  // Starts after the "[". "[]" ends with no ranges and matches nothing, while "[^]" matches any
  // character.
  std::unique_ptr<Node> class_set() {
    auto set = make(Kind::class_set);
    set->negated = eat('^');
    std::vector<Range>& ranges = set->ranges;
    while (true) {
      if (done()) return fail("unterminated character class in regular expression");
      if (eat(']')) break;
      char32_t first = 0;
      if (!class_atom(first, ranges)) {
        if (!error_.empty()) return make(Kind::empty);
        // A class escape can't begin a range, so "[\d-z]" is an error. In "[\d-]" the dash is last
        // and is read as a plain character on the next round.
        if (peek() == '-' && peek(1) != ']' && pos_ + 1 < p_.size()) {
          return fail("invalid character class range in regular expression");
        }
        continue;
      }
      // A dash just before "]" is literal, so "[a-]" holds "a" and "-".
      if (peek() == '-' && pos_ + 1 < p_.size() && peek(1) != ']') {
        ++pos_;
        char32_t last = 0;
        std::vector<Range> escape_ranges;
        // The end of a range must be a single character too: "[a-\d]" fails, and the ranges
        // collected for \d are thrown away.
        if (!class_atom(last, escape_ranges)) {
          return fail("invalid character class range in regular expression");
        }
        if (last < first) return fail("range out of order in character class");
        ranges.push_back({first, last});
      } else {
        ranges.push_back({first, first});
      }
    }
    return set;
  }

  std::u32string_view p_;
  std::size_t pos_ = 0;
  int groups_ = 0;
  std::string error_;
};

// A non-owning reference to a callable, so that continuations cost no allocation.
template <typename Signature>
class FunctionRef;

// Holds just the address of the callable and a function that restores its type, so the callable
// must outlive the reference. The matcher keeps to this by passing lambdas down the stack and
// never storing a reference beyond the call.
template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
 public:
  template <typename F>
  FunctionRef(const F& f)  // NOLINT(google-explicit-constructor)
      : object_(&f), call_([](const void* o, Args... args) -> R {
          return (*static_cast<const F*>(o))(std::forward<Args>(args)...);
        }) {}
  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  const void* object_;
  R (*call_)(const void*, Args...);
};

using Continuation = FunctionRef<bool(std::size_t)>;

// Folds ASCII letters and nothing else, so ignoring case has no effect on other scripts.
char32_t fold(char32_t c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

bool is_line_terminator(char32_t c) {
  return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

bool in_ranges(const std::vector<Range>& ranges, char32_t c) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [c](const Range& r) { return c >= r.first && c <= r.last; });
}

// Serves one run over one input. match and its helpers look for a way to match a node at pos and
// call k with the position after it; k stands for everything that follows. True from k means that
// the rest matched too, and false asks for the next possibility.
class Matcher {
 public:
  // Slot 0 is the whole match, hence the extra entry. SIZE_MAX marks a group that has taken no
  // part.
  Matcher(std::u32string_view input, std::size_t groups, bool ignore_case)
      : input_(input), captures_(groups + 1, {SIZE_MAX, SIZE_MAX}), ignore_case_(ignore_case) {}

  bool run(const Node& root) {
    return match(root, 0, [this](std::size_t end) {
      // Accepts whatever end comes first. "a" thus matches "ab" with an end of 1, and a pattern
      // that must cover the whole input needs "$".
      captures_[0] = {0, end};
      return true;
    });
  }
  const std::vector<std::pair<std::size_t, std::size_t>>& captures() const { return captures_; }

 private:
  bool single_char_matches(const Node& n, char32_t c) const {
    switch (n.kind) {
      case Kind::literal:
        return ignore_case_ ? fold(c) == fold(n.literal) : c == n.literal;
      case Kind::any:
        return !is_line_terminator(c);
      case Kind::class_set: {
        bool in = in_ranges(n.ranges, c);
        // The ranges are kept as written, so the other case of the input character is looked up as
        // well: 'Q' is found in [a-z] through 'q'.
        if (!in && ignore_case_) {
          const char32_t other = c >= 'a' && c <= 'z'   ? c - ('a' - 'A')
                                 : c >= 'A' && c <= 'Z' ? c + ('a' - 'A')
                                                        : c;
          in = other != c && in_ranges(n.ranges, other);
        }
        // Negation is applied after the case test, so [^a] rejects 'A' too when case is ignored.
        return in != n.negated;
      }
      default:
        return false;
    }
  }
  static bool is_single_char(const Node& n) {
    return n.kind == Kind::literal || n.kind == Kind::any || n.kind == Kind::class_set;
  }
  bool is_word(std::size_t i) const {
    // Positions past the end count as non-word, as does the place before the start, so "\b" holds
    // at both ends of "abc".
    if (i >= input_.size()) return false;
    const char32_t c = input_[i];
    return in_ranges(word_ranges(), ignore_case_ ? fold(c) : c);
  }
  bool at_word_boundary(std::size_t pos) const {
    return (pos > 0 && is_word(pos - 1)) != is_word(pos);
  }

  // Matches child index and puts the children after it in the continuation. If a later child
  // fails, control returns into the earlier one, which can try another length.
  bool match_sequence(const Node& n, std::size_t index, std::size_t pos, Continuation k) {
    if (index == n.children.size()) return k(pos);
    return match(*n.children[index], pos,
                 [&](std::size_t next) { return match_sequence(n, index + 1, next, k); });
  }

  // count is the number of iterations already done; it is used by the general path, not by the run
  // of single characters.
  bool match_repeat(const Node& n, int count, std::size_t pos, Continuation k) {
    const Node& child = *n.children[0];
    if (is_single_char(child)) {
      // A run of single characters: count how far it reaches, then try the lengths in
      // the quantifier's order without recursing per character.
      std::size_t reach = pos;
      while (reach < input_.size() && reach - pos < static_cast<std::size_t>(n.max) &&
             single_char_matches(child, input_[reach])) {
        ++reach;
      }
      const std::size_t min_end = pos + static_cast<std::size_t>(n.min);
      if (reach < min_end) return false;
      if (n.greedy) {
        // Visits reach down to min_end, both included. The test comes before the decrement, so it
        // also ends properly at 0. For "a{1,3}" on "aaaa" from position 0 the ends tried are 3, 2
        // and 1.
        for (std::size_t end = reach + 1; end-- > min_end;) {
          if (k(end)) return true;
          // Each length tried costs a step, so long runs nested in one another use up the budget.
          if (--budget_ < 0) return false;
        }
      } else {
        for (std::size_t end = min_end; end <= reach; ++end) {
          if (k(end)) return true;
          if (--budget_ < 0) return false;
        }
      }
      return false;
    }
    auto more = [&](std::size_t next) {
      // An iteration that matched nothing ends the loop, as in ECMAScript.
      if (next == pos && count >= n.min) return false;
      return match_repeat(n, count + 1, next, k);
    };
    // The parser has made sure that max is not below min, so the minimum is met here as well.
    if (count >= n.max) return k(pos);
    if (n.greedy) {
      // Greedy order: one more iteration first, then the rest of the pattern. The lazy order below
      // is the reverse.
      if (match(child, pos, more)) return true;
      return count >= n.min && k(pos);
    }
    if (count >= n.min && k(pos)) return true;
    return match(child, pos, more);
  }

  bool match(const Node& n, std::size_t pos, Continuation k) {
    // Once the budget is spent, each further call returns false at once, which cuts short the
    // choices still waiting on the stack.
    if (--budget_ < 0) return false;
    switch (n.kind) {
      case Kind::empty:
        return k(pos);
      case Kind::literal:
      case Kind::any:
      case Kind::class_set:
        return pos < input_.size() && single_char_matches(n, input_[pos]) && k(pos + 1);
      case Kind::sequence:
        return match_sequence(n, 0, pos, k);
      case Kind::alternation:
        for (const auto& child : n.children) {
          // k runs inside each attempt, so a later failure comes back here. For "(?:a|ab)c" on
          // "abc", "a" fits but "c" doesn't follow, and "ab" is tried next.
          if (match(*child, pos, k)) return true;
        }
        return false;
      case Kind::group: {
        if (n.group_index < 0) return match(*n.children[0], pos, k);
        const auto index = static_cast<std::size_t>(n.group_index);
        return match(*n.children[0], pos, [&, index, pos](std::size_t end) {
          const auto saved = captures_[index];
          // Set before k runs, when the end of the group is known, and put back if the rest fails,
          // so that an abandoned path doesn't overwrite an earlier capture.
          captures_[index] = {pos, end};
          if (k(end)) return true;
          captures_[index] = saved;
          return false;
        });
      }
      case Kind::repeat:
        return match_repeat(n, 0, pos, k);
      case Kind::line_start:
        // There is no multiline mode: "^" and "$" hold at the ends of the input, not around line
        // breaks.
        return pos == 0 && k(pos);
      case Kind::line_end:
        return pos == input_.size() && k(pos);
      case Kind::word_boundary:
        return at_word_boundary(pos) && k(pos);
      case Kind::not_word_boundary:
        return !at_word_boundary(pos) && k(pos);
      case Kind::look: {
        bool found = false;
        if (n.behind) {
          // Tries starts from pos back to 0 and accepts a match that ends exactly at pos. For
          // "(?<=ab)" at position 2 of "abc", starts 2 and 1 fail and start 0 succeeds.
          for (std::size_t start = pos + 1; start-- > 0 && !found;) {
            found = match(*n.children[0], start, [pos](std::size_t end) { return end == pos; });
          }
        } else {
          found = match(*n.children[0], pos, [](std::size_t) { return true; });
        }
        // Goes on from the same pos, since a look consumes nothing. Its inner match is settled by
        // now, so a failure in k doesn't reopen it.
        return found != n.negated && k(pos);
      }
    }
    return false;
  }

  std::u32string_view input_;
  std::vector<std::pair<std::size_t, std::size_t>> captures_;
  bool ignore_case_;
  // Counts down over the whole run, looks included, and isn't refilled.
  long budget_ = STEP_BUDGET;
};

}  // namespace

std::expected<PatternRegex, std::string> PatternRegex::compile(std::u32string_view pattern,
                                                               bool ignore_case) {
  RegexParser parser(pattern);
  auto root = parser.parse();
  if (!root) return std::unexpected(root.error());
  PatternRegex regex;
  // Held as const from here on: matching keeps its changing state in Matcher and not in the nodes.
  regex.root_ = std::shared_ptr<const Node>(std::move(*root));
  // Correct only after parse has run, because groups are counted while parsing. Matcher sizes its
  // captures by this number.
  regex.group_count_ = static_cast<std::size_t>(parser.group_count());
  regex.ignore_case_ = ignore_case;
  return regex;
}

std::optional<std::vector<std::optional<std::u32string>>> PatternRegex::exec(
    std::u32string_view input) const {
  Matcher matcher(input, group_count_, ignore_case_);
  if (!matcher.run(*root_)) return std::nullopt;
  std::vector<std::optional<std::u32string>> groups;
  groups.reserve(group_count_);
  // Group i lands at index i - 1, and the whole match in slot 0 is left out. "(a)|(b)" on "b"
  // returns nothing for the first group and "b" for the second.
  for (std::size_t i = 1; i <= group_count_; ++i) {
    const auto [start, end] = matcher.captures()[i];
    // Keeps a group that took no part apart from one that matched the empty string, which gives an
    // empty string below.
    if (start == SIZE_MAX) {
      groups.emplace_back();
    } else {
      groups.emplace_back(std::u32string(input.substr(start, end - start)));
    }
  }
  return groups;
}

}  // namespace hostkit::url
