/*
 * Splits a pattern string into components, completes component sets from a base URL, and
 * canonicalises component values. ConstructorStringParser walks the tokens of the string with a
 * state machine and cuts out the text of each component. process_init then merges a set with its
 * base URL: in pattern mode it keeps the values as pattern text, in url mode it canonicalises them
 * at once. The canonicalisers serve url mode directly and are also the callbacks with which
 * PatternComponent::compile treats literal text.
 */
#include "framework/url/url_pattern_init.h"

#include "framework/url/percent_encoding.h"
#include "framework/url/url.h"
#include "framework/url/url_parser.h"
#include "framework/url/url_pattern_component.h"
#include "framework/url/url_record.h"

namespace hostkit::url::pattern {
namespace {

std::string port_text(std::optional<std::uint16_t> port) {
  return port ? std::to_string(*port) : std::string();
}

// ---- Constructor string parser ------------------------------------------------------------

enum class State {
  // Scans for the ":" that ends a scheme; reaching the end without one means the pattern is
  // relative.
  init,
  protocol,
  // Looks ahead to learn whether an "@" comes before the path, search or hash, then rewinds to
  // read either credentials or a host.
  authority,
  username,
  password,
  hostname,
  port,
  pathname,
  search,
  hash,
  done
};

// Gives nullopt for init, authority and done, which own no text, so change_state() stores nothing
// on leaving them.
std::optional<Component> component_of(State s) {
  switch (s) {
    case State::protocol:
      return Component::protocol;
    case State::username:
      return Component::username;
    case State::password:
      return Component::password;
    case State::hostname:
      return Component::hostname;
    case State::port:
      return Component::port;
    case State::pathname:
      return Component::pathname;
    case State::search:
      return Component::search;
    case State::hash:
      return Component::hash;
    default:
      return std::nullopt;
  }
}

class ConstructorStringParser {
 public:
  ConstructorStringParser(std::u32string input, std::vector<Token> tokens)
      : input_(std::move(input)), tokens_(std::move(tokens)) {}

  std::expected<UrlPatternInit, std::string> run() {
    while (token_index_ < tokens_.size()) {
      // The default is to move on by one token. rewind() and change_state() set this to 0, so that
      // the token at the new position is examined in the new state and not skipped.
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::end) {
        // No scheme was found, so the text is relative and its first token decides: "?q" is a
        // search, "#h" a hash, and anything else a pathname. The prefixes "?" and "#" are skipped,
        // but a leading "/" stays part of the path.
        if (state_ == State::init) {
          rewind();
          if (is_hash_prefix()) {
            change_state(State::hash, 1);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else {
            change_state(State::pathname, 0);
          }
          token_index_ += token_increment_;
          continue;
        }
        if (state_ == State::authority) {
          rewind_and_set_state(State::hostname);
          token_index_ += token_increment_;
          continue;
        }
        // Leaving the current state stores the last component, which ends at the end token.
        change_state(State::done, 0);
        break;
      }
      // Tokens inside braces are passed over, so a "/" or ":" in a group doesn't split the
      // pattern. The closing brace that brings the depth back to 0 still goes through step().
      if (tokens_[token_index_].type == TokenType::open) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (tokens_[token_index_].type == TokenType::close) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      if (auto failed = step(); !failed) return std::unexpected(failed.error());
      token_index_ += token_increment_;
    }
    if (result_[Component::hostname] && !result_[Component::port]) result_[Component::port] = "";
    return result_;
  }

 private:
  // Handles one token outside any group. Only compiling the protocol can fail; the other states
  // just move on or stay.
  std::expected<void, std::string> step() {
    switch (state_) {
      case State::init:
        if (is_protocol_suffix()) rewind_and_set_state(State::protocol);
        break;
      case State::protocol:
        if (is_protocol_suffix()) {
          // Must run before change_state(), since it reads the protocol text between
          // component_start_ and the current token. The answer also decides the default pathname
          // later on.
          if (auto computed = compute_protocol_matches_special_scheme(); !computed) {
            return computed;
          }
          State next = State::pathname;
          // One token skips the ":", three skip "://". "data:x" goes straight to the pathname,
          // while "https:a.b" still gets an authority because its scheme is special.
          std::size_t skip = 1;
          if (next_is_authority_slashes()) {
            next = State::authority;
            skip = 3;
          } else if (protocol_matches_special_scheme_) {
            next = State::authority;
          }
          change_state(next, skip);
        }
        break;
      case State::authority:
        // Both outcomes rewind to the start of the authority; they differ only in whether the text
        // there is read as a username or as a hostname.
        if (is_identity_terminator()) {
          rewind_and_set_state(State::username);
        } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set_state(State::hostname);
        }
        break;
      case State::username:
        if (is_password_prefix()) {
          change_state(State::password, 1);
        } else if (is_identity_terminator()) {
          change_state(State::hostname, 1);
        }
        break;
      case State::password:
        if (is_identity_terminator()) change_state(State::hostname, 1);
        break;
      case State::hostname:
        // Colons within brackets belong to an IPv6 address. In "[::1]:80" the depth is 1 at the
        // first two colons and 0 at the last, so only that one starts the port.
        if (is_non_special_char(token_index_, '[')) {
          ++ipv6_bracket_depth_;
        } else if (is_non_special_char(token_index_, ']')) {
          --ipv6_bracket_depth_;
        } else if (is_non_special_char(token_index_, ':') && ipv6_bracket_depth_ == 0) {
          change_state(State::port, 1);
        } else if (is_pathname_start()) {
          // The skip is 0 because "/" is the first character of the pathname, whereas "?", "#" and
          // ":" are separators and are left out of the stored text.
          change_state(State::pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::hash, 1);
        }
        break;
      case State::port:
        if (is_pathname_start()) {
          change_state(State::pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::hash, 1);
        }
        break;
      case State::pathname:
        if (is_search_prefix()) {
          change_state(State::search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::hash, 1);
        }
        break;
      case State::search:
        if (is_hash_prefix()) change_state(State::hash, 1);
        break;
      case State::hash:
      case State::done:
        break;
    }
    return {};
  }

  // An index past the end yields the last token, so looking two tokens ahead stays within the
  // vector. tokens_ must not be empty, which holds for calls made from the loop in run().
  const Token& safe_token(std::size_t index) const {
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }
  // Tells a literal character from pattern syntax. The ":" of ":id" is part of a name token and
  // does not count, but an escaped "\:" does. In "a.b:80" no name can start with "8", so lenient
  // tokenizing yields an invalid_char token, which has to be accepted here for the port to be
  // found.
  bool is_non_special_char(std::size_t index, char32_t value) const {
    const Token& t = safe_token(index);
    if (t.value.size() != 1 || t.value[0] != value) return false;
    return t.type == TokenType::character || t.type == TokenType::escaped_char ||
           t.type == TokenType::invalid_char;
  }
  bool is_protocol_suffix() const { return is_non_special_char(token_index_, ':'); }
  bool next_is_authority_slashes() const {
    return is_non_special_char(token_index_ + 1, '/') && is_non_special_char(token_index_ + 2, '/');
  }
  bool is_identity_terminator() const { return is_non_special_char(token_index_, '@'); }
  bool is_password_prefix() const { return is_non_special_char(token_index_, ':'); }
  bool is_pathname_start() const { return is_non_special_char(token_index_, '/'); }
  bool is_hash_prefix() const { return is_non_special_char(token_index_, '#'); }
  // An unescaped "?" may also be the modifier for "optional". After a name, regexp, group or
  // asterisk it is read as that, so "/:id?" has no search, while "/a?b" has the search "b".
  // Writing "\?" forces a search, as in "/:id\?q".
  bool is_search_prefix() const {
    if (is_non_special_char(token_index_, '?')) return true;
    if (tokens_[token_index_].value != U"?") return false;
    // At index 0 nothing precedes the "?", and the subtraction below would wrap around.
    if (token_index_ == 0) return true;
    const TokenType previous = safe_token(token_index_ - 1).type;
    return !(previous == TokenType::name || previous == TokenType::regexp ||
             previous == TokenType::close || previous == TokenType::asterisk);
  }

  // Cuts from the original input and not from token values, so escapes and braces survive for the
  // later compilation. The current token is excluded.
  std::string make_component_string() const {
    const std::size_t start = safe_token(component_start_).index;
    const std::size_t end = tokens_[token_index_].index;
    return to_utf8(std::u32string_view(input_).substr(start, end - start));
  }

  // Also clears the step width, or the main loop would skip the first token of the component.
  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(State s) {
    rewind();
    state_ = s;
  }

  // Stores the text of the state being left, gives skipped components a value, then starts the
  // next one. The order matters: the text is cut using component_start_ and token_index_ before
  // either is moved.
  void change_state(State next, std::size_t skip) {
    if (auto c = component_of(state_)) result_[*c] = make_component_string();
    // On leaving init nothing is filled in, so a relative pattern can inherit the earlier
    // components from its base. On reaching done, later components stay unset and can still become
    // wildcards.
    if (state_ != State::init && next != State::done) {
      const bool before_host = state_ == State::protocol || state_ == State::authority ||
                               state_ == State::username || state_ == State::password;
      const bool before_path = before_host || state_ == State::hostname || state_ == State::port;
      const bool before_search = before_path || state_ == State::pathname;
      // A pattern that jumps from the scheme to a later component has an empty host, as "data:x"
      // does; unset, it would match any host.
      if (before_host &&
          (next == State::port || next == State::pathname || next == State::search ||
           next == State::hash) &&
          !result_[Component::hostname]) {
        result_[Component::hostname] = "";
      }
      if (before_path && (next == State::search || next == State::hash) &&
          !result_[Component::pathname]) {
        result_[Component::pathname] = protocol_matches_special_scheme_ ? "/" : "";
      }
      if (before_search && next == State::hash && !result_[Component::search]) {
        result_[Component::search] = "";
      }
    }
    state_ = next;
    token_index_ += skip;
    // Set after the skip, so separators are not part of the next component's text.
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  // The scheme may itself be a pattern, so it is compiled and tried against the special schemes
  // instead of being compared as text. A protocol that does not compile ends the parse with its
  // error.
  std::expected<void, std::string> compute_protocol_matches_special_scheme() {
    auto component =
        PatternComponent::compile(make_component_string(), canonicalize_protocol, Options{});
    if (!component) return std::unexpected(component.error());
    protocol_matches_special_scheme_ = matches_a_special_scheme(*component);
    return {};
  }

  std::u32string input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  // How far run() moves after the current token: 1 normally, 0 after a rewind or a change of
  // state.
  std::size_t token_increment_ = 1;
  int group_depth_ = 0;
  int ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::init;
};

// ---- Processing of an init ----------------------------------------------------------------

std::string process_base_url_string(std::string_view input, InitType type) {
  // In pattern mode the base URL's text has to match literally, so a "*" in its path is escaped
  // and doesn't act as a wildcard. In url mode the text is plain input and is left as it is.
  if (type != InitType::pattern) return std::string(input);
  return to_utf8(escape_pattern_string(to_utf32(input)));
}

// In pattern mode "\/" and "{/" also count as absolute, since both make the path begin with a
// literal slash. In url mode only a plain "/" does.
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

// Tests presence, not content: a component explicitly given as "" counts and stops inheritance
// from the base URL.
bool has_any(const UrlPatternInit& init, std::initializer_list<Component> components) {
  for (Component c : components) {
    if (init[c]) return true;
  }
  return false;
}

}  // namespace

std::expected<UrlPatternInit, std::string> parse_constructor_string(std::string_view input) {
  std::u32string text = to_utf32(input);
  // Lenient mode turns pieces that are not valid pattern syntax into tokens, which a whole URL
  // needs: the ":" before "//" names no group.
  auto tokens = tokenize(text, TokenizePolicy::lenient);
  if (!tokens) return std::unexpected(tokens.error());
  return ConstructorStringParser(std::move(text), std::move(*tokens)).run();
}

// Values inherited from the base URL are written first, then the init's own values replace them.
// The protocol is settled before port and pathname because both depend on it in url mode. The
// first failure ends processing.
std::expected<UrlPatternInit, std::string> process_init(const UrlPatternInit& init, InitType type) {
  using C = Component;
  UrlPatternInit result;
  // For a URL, an absent component is empty. For a pattern it stays unset, so that the caller can
  // tell it apart and use a wildcard.
  if (type == InitType::url) {
    for (auto& c : result.components)
      c = "";
  }
  std::optional<Url> base;
  if (init.base_url) {
    auto parsed = Url::parse(*init.base_url);
    if (!parsed) return std::unexpected("invalid base URL: " + parsed.error().description);
    base = std::move(*parsed);
    if (!init[C::protocol]) result[C::protocol] = process_base_url_string(base->scheme(), type);
    // Credentials are inherited for URLs only. In a pattern they stay unset, so a base with a
    // username does not narrow what the pattern matches.
    if (type != InitType::pattern &&
        !has_any(init, {C::protocol, C::hostname, C::port, C::username})) {
      result[C::username] = process_base_url_string(base->username(), type);
    }
    if (type != InitType::pattern &&
        !has_any(init, {C::protocol, C::hostname, C::port, C::username, C::password})) {
      result[C::password] = process_base_url_string(base->password(), type);
    }
    if (!has_any(init, {C::protocol, C::hostname})) {
      result[C::hostname] = process_base_url_string(base->host(), type);
    }
    if (!has_any(init, {C::protocol, C::hostname, C::port})) {
      // Needs no escaping, as the text is either digits or empty.
      result[C::port] = port_text(base->port());
    }
    if (!has_any(init, {C::protocol, C::hostname, C::port, C::pathname})) {
      result[C::pathname] = process_base_url_string(base->path(), type);
    }
    if (!has_any(init, {C::protocol, C::hostname, C::port, C::pathname, C::search})) {
      result[C::search] = process_base_url_string(base->query().value_or(""), type);
    }
    if (!has_any(init, {C::protocol, C::hostname, C::port, C::pathname, C::search, C::hash})) {
      result[C::hash] = process_base_url_string(base->fragment().value_or(""), type);
    }
  }

  const auto set =
      [&](C c, std::expected<std::string, std::string> value) -> std::expected<void, std::string> {
    if (!value) return std::unexpected(value.error());
    result[c] = std::move(*value);
    return {};
  };
  // Pattern values are stored raw because they can hold syntax such as ":id", which a
  // canonicaliser would encode or reject.
  const bool as_pattern = type == InitType::pattern;
  std::expected<void, std::string> ok;
  if (init[C::protocol]) {
    std::string_view value = *init[C::protocol];
    // Accepts both "https:" and "https"; one trailing colon is removed.
    if (!value.empty() && value.back() == ':') value.remove_suffix(1);
    ok = set(C::protocol, as_pattern ? std::string(value) : canonicalize_protocol(value));
    if (!ok) return std::unexpected(ok.error());
  }
  if (init[C::username]) {
    ok = set(C::username,
             as_pattern ? *init[C::username] : canonicalize_username(*init[C::username]));
    if (!ok) return std::unexpected(ok.error());
  }
  if (init[C::password]) {
    ok = set(C::password,
             as_pattern ? *init[C::password] : canonicalize_password(*init[C::password]));
    if (!ok) return std::unexpected(ok.error());
  }
  // Read only now, when it holds either the init's protocol or the inherited one. Port and
  // pathname below use it.
  const std::string protocol = result[C::protocol].value_or("");
  if (init[C::hostname]) {
    ok = set(C::hostname,
             as_pattern ? *init[C::hostname] : canonicalize_hostname(*init[C::hostname]));
    if (!ok) return std::unexpected(ok.error());
  }
  if (init[C::port]) {
    // The protocol matters because a scheme's default port canonicalises to "": "443" becomes
    // empty under "https", while "80" stays.
    ok = set(C::port, as_pattern ? *init[C::port] : canonicalize_port(*init[C::port], protocol));
    if (!ok) return std::unexpected(ok.error());
  }
  if (init[C::pathname]) {
    std::string pathname = *init[C::pathname];
    // A relative path replaces whatever follows the last slash of the base path: "c" against
    // "/a/b" gives "/a/" plus "c", so "/a/c". An opaque base path has no segments to resolve
    // against.
    if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      const std::string base_path = process_base_url_string(base->path(), type);
      const std::size_t slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    if (as_pattern) {
      result[C::pathname] = std::move(pathname);
    } else if (protocol.empty() || is_special_scheme(protocol)) {
      ok = set(C::pathname, canonicalize_pathname(pathname));
    } else {
      ok = set(C::pathname, canonicalize_opaque_pathname(pathname));
    }
    // When the pathname was stored directly as a pattern, ok still holds an earlier success, since
    // each failure above has already returned.
    if (!ok) return std::unexpected(ok.error());
  }
  if (init[C::search]) {
    std::string_view value = *init[C::search];
    if (!value.empty() && value.front() == '?') value.remove_prefix(1);
    ok = set(C::search, as_pattern ? std::string(value) : canonicalize_search(value));
    if (!ok) return std::unexpected(ok.error());
  }
  if (init[C::hash]) {
    std::string_view value = *init[C::hash];
    if (!value.empty() && value.front() == '#') value.remove_prefix(1);
    ok = set(C::hash, as_pattern ? std::string(value) : canonicalize_hash(value));
    if (!ok) return std::unexpected(ok.error());
  }
  return result;
}

// ---- Canonicalisers -----------------------------------------------------------------------
//
// Each runs the URL parser on a dummy special URL ("https://dummy.invalid/"), so that text is
// encoded the way it would be in an http(s) URL.

namespace {

UrlRecord dummy_url() {
  // Strings built then moved in: assigning the literals trips a false -Wrestrict of GCC 12
  // in optimised builds.
  UrlRecord url;
  url.scheme = std::string("https");
  url.host = std::string("dummy.invalid");
  url.path = std::string(1, '/');
  return url;
}

}  // namespace

// Runs the full parser without a state override, so url has to start empty, and then reads back
// the scheme. "HTTPS" comes out as "https", and text that can't begin a URL with this suffix is an
// error.
std::expected<std::string, std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord url;
  const std::string input = std::string(value) + "://dummy.test";
  if (!basic_parse(input, nullptr, url)) return std::unexpected("invalid protocol");
  return url.scheme;
}

// Encodes directly without the parser and so has no failing case. The return type is expected only
// to fit Canonicalizer.
std::expected<std::string, std::string> canonicalize_username(std::string_view value) {
  std::string out;
  append_percent_encoded(out, value, EncodeSet::userinfo);
  return out;
}

std::expected<std::string, std::string> canonicalize_password(std::string_view value) {
  return canonicalize_username(value);
}

std::expected<std::string, std::string> canonicalize_hostname(std::string_view value) {
  // The empty host is answered here because the URL standard doesn't allow one for a special
  // scheme such as the dummy's, yet as a component value it is valid.
  if (value.empty()) return std::string();
  UrlRecord url = dummy_url();
  if (!basic_parse(value, nullptr, url, ParseState::hostname)) {
    return std::unexpected("invalid hostname");
  }
  return url.host.value_or("");
}

// Checks characters, not the address as a whole, because literal text in a pattern may be just
// part of one: "[2001:DB8" is accepted and becomes "[2001:db8". Anything but hex digits, brackets
// and colons is an error.
std::expected<std::string, std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  for (char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') return std::unexpected("invalid IPv6 hostname");
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
  }
  return out;
}

std::expected<std::string, std::string> canonicalize_port(
    std::string_view value, std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  UrlRecord url = dummy_url();
  // The scheme decides which port counts as the default and is dropped. Without a protocol the
  // dummy's "https" stays in force.
  if (protocol) url.scheme = *protocol;
  if (!basic_parse(value, nullptr, url, ParseState::port)) return std::unexpected("invalid port");
  return port_text(url.port);
}

std::expected<std::string, std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const auto path_of = [](std::string_view text) -> std::optional<std::string> {
    UrlRecord url = dummy_url();
    // The parser appends segments to the path, so the dummy's "/" has to go first or it would
    // remain in front of the result.
    url.path.clear();
    if (!basic_parse(text, nullptr, url, ParseState::path_start)) return std::nullopt;
    return std::move(url.path);
  };
  if (value[0] == '/') {
    auto path = path_of(value);
    if (!path) return std::unexpected("invalid pathname");
    return std::move(*path);
  }
  // Text without a leading slash is read after a placeholder segment "-", which is dropped
  // again. Dot segments that climb above the text's start ("./..") remove the placeholder as
  // well, and such text has no path form of its own; a second placeholder tells whether the
  // first one is still there.
  const auto path = path_of("/-" + std::string(value));
  // "a/b" is parsed as "/-a/b", and removing two characters gives "a/b" again. One placeholder
  // isn't enough: "x/../-y" turns "/-x/../-y" into "/-y", which seems to keep "/-", but the second
  // run also gives "/-y", lacks "/_", and exposes the loss.
  const auto check = path_of("/_" + std::string(value));
  if (!path || !check || !path->starts_with("/-") || !check->starts_with("/_")) {
    return std::unexpected("invalid pathname");
  }
  return path->substr(2);
}

std::expected<std::string, std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord url = dummy_url();
  // The path is emptied and marked opaque before parsing, because the parser appends to it. No dot
  // segments are resolved in this form.
  url.path.clear();
  url.opaque_path = true;
  if (!basic_parse(value, nullptr, url, ParseState::opaque_path)) {
    return std::unexpected("invalid pathname");
  }
  return url.path;
}

std::expected<std::string, std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord url = dummy_url();
  // The parser adds to an existing query, so one must be present and empty beforehand; the
  // dereference at the end relies on it too. The dummy's https scheme selects the encoding rules
  // for special URLs.
  url.query.emplace();
  if (!basic_parse(value, nullptr, url, ParseState::query)) {
    return std::unexpected("invalid search");
  }
  return *url.query;
}

std::expected<std::string, std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord url = dummy_url();
  // As with the query, an empty fragment has to exist for the parser to fill and for the final
  // dereference.
  url.fragment.emplace();
  if (!basic_parse(value, nullptr, url, ParseState::fragment)) {
    return std::unexpected("invalid hash");
  }
  return *url.fragment;
}

}  // namespace hostkit::url::pattern
