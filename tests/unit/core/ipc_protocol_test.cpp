// The command protocol's two forms: HTTP requests and page messages.
#include "framework/core/ipc_protocol.h"

#include <gtest/gtest.h>

#include <random>

namespace hostkit {
namespace {

using namespace std::string_literals;

// Builds a request that is accepted as it stands, so that a test can spoil one part and know what
// caused the refusal. An empty content type leaves the header out altogether.
webview::HttpRequest call_request(std::string uri, std::string body = "{}",
                                  std::string content_type = "application/json") {
  webview::HttpRequest request;
  request.method = "POST";
  request.uri = std::move(uri);
  request.headers.set("Hostkit-Callback", "11");
  request.headers.set("Hostkit-Error", "12");
  request.headers.set("Hostkit-Invoke-Key", "key-1");
  request.headers.set("Origin", "https://chat.kivo.ai");
  if (!content_type.empty()) request.headers.set("Content-Type", content_type);
  // Copied by iterators, so a NUL byte inside the body is kept.
  request.body.assign(body.begin(), body.end());
  return request;
}

TEST(IpcRequest, ReadsCommandIdsKeyOriginAndJsonBody) {
  // The escapes %3A and %7C in the path must come back as ":" and "|" in the command.
  auto call = parse_ipc_request(
      call_request("http://ipc.localhost/plugin%3Aevent%7Clisten", R"({"event":"a"})"));
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->command, "plugin:event|listen");
  EXPECT_EQ(call->callback, 11u);
  EXPECT_EQ(call->error, 12u);
  EXPECT_EQ(call->invoke_key, "key-1");
  EXPECT_EQ(call->origin, "https://chat.kivo.ai");
  ASSERT_TRUE(std::holds_alternative<nlohmann::json>(call->body));
  EXPECT_EQ(std::get<nlohmann::json>(call->body), nlohmann::json({{"event", "a"}}));
}

TEST(IpcRequest, CommandComesFromThePathOfEitherAddressForm) {
  // The query and fragment are cut off, and a colon or bar may also stand unescaped. Broken
  // escapes stay as written: "%zz" has no hex digits and "%4" ends too early.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ipc://localhost/get_config", "get_config"},
      {"http://ipc.localhost/get_config?x=1#frag", "get_config"},
      {"http://ipc.localhost/plugin:shell|open", "plugin:shell|open"},
      {"http://ipc.localhost/bad%zzescape%4", "bad%zzescape%4"},
  };
  for (const auto& [uri, command] : cases) {
    auto call = parse_ipc_request(call_request(uri));
    ASSERT_TRUE(call) << uri << ": " << call.error();
    EXPECT_EQ(call->command, command) << uri;
  }
}

TEST(IpcRequest, BodyIsJsonOnlyForTheJsonContentType) {
  // With the JSON type an empty body reads as an empty object, not as bad JSON.
  auto empty = parse_ipc_request(call_request("ipc://localhost/c", ""));
  ASSERT_TRUE(empty);
  EXPECT_EQ(std::get<nlohmann::json>(empty->body), nlohmann::json::object());

  // Parameters after the media type do not stop the body from being read as JSON.
  auto charset = parse_ipc_request(
      call_request("ipc://localhost/c", "[1,2]", "application/json; charset=utf-8"));
  ASSERT_TRUE(charset);
  EXPECT_EQ(std::get<nlohmann::json>(charset->body), nlohmann::json::array({1, 2}));

  for (const std::string type : {"", "application/octet-stream", "text/plain"}) {
    // The body is deliberately broken JSON: getting it back byte for byte shows that it was not
    // parsed.
    auto raw = parse_ipc_request(call_request("ipc://localhost/c", "{\"not\": parsed", type));
    ASSERT_TRUE(raw) << type;
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(raw->body)) << type;
    const auto& bytes = std::get<std::vector<std::uint8_t>>(raw->body);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "{\"not\": parsed") << type;
  }
}

TEST(IpcRequest, MalformedRequestsAreRefusedWithAReason) {
  // Holds a whole request, so that each case can be changed freely before it is stored.
  struct Case {
    const char* what;
    webview::HttpRequest request;
    std::string reason;
  };
  std::vector<Case> cases;
  auto get = call_request("ipc://localhost/c");
  get.method = "GET";
  cases.push_back({"GET", get, "method not allowed: GET"});
  cases.push_back({"no scheme", call_request("localhost/c"), "invalid request address"});
  cases.push_back({"no path", call_request("http://ipc.localhost"), "missing command"});
  cases.push_back({"empty path", call_request("http://ipc.localhost/?x"), "missing command"});
  cases.push_back({"bad JSON", call_request("ipc://localhost/c", "{"), "invalid JSON body"});
  // The s suffix keeps the text after the NUL. The part before it, "{}", is valid alone, so a
  // parser that stopped at the NUL would accept this body.
  cases.push_back(
      {"NUL in JSON", call_request("ipc://localhost/c", "{}\0{\"a\":1}"s), "invalid JSON body"});
  // An id is plain decimal digits within 32 bits. 4294967296 is one more than the largest value
  // and would wrap to 0 if it were narrowed unchecked.
  for (const char* value : {"", "12a", "-1", "4294967296", " 1", "0x10"}) {
    auto request = call_request("ipc://localhost/c");
    request.headers.set("Hostkit-Callback", value);
    cases.push_back({value, request, "missing or invalid Hostkit-Callback header"});
  }
  auto no_error = call_request("ipc://localhost/c");
  // Clears every header, then restores the callback id, so that its check passes and the error id
  // is the first thing missing.
  no_error.headers = {};
  no_error.headers.set("Hostkit-Callback", "1");
  cases.push_back({"no error id", no_error, "missing or invalid Hostkit-Error header"});

  for (const auto& c : cases) {
    auto call = parse_ipc_request(c.request);
    ASSERT_FALSE(call) << c.what;
    EXPECT_EQ(call.error(), c.reason) << c.what;
  }
}

TEST(IpcRequest, FailureAnswersAreClearTextWithTheirStatus) {
  const auto response = ipc_failure_response(400, "missing command");
  EXPECT_EQ(response.status, 400);
  EXPECT_EQ(response.headers.first("Content-Type"), "text/plain");
  EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "missing command");

  // A command's rejection is sent as JSON, so the text arrives in quotes, unlike the plain text of
  // the failure response above.
  const auto rejected = ipc_http_response({false, "Command x not found"});
  EXPECT_EQ(rejected.status, 400);
  EXPECT_EQ(std::string(rejected.body.begin(), rejected.body.end()), "\"Command x not found\"");
  // Keys keep the order they were given in: a sorted object would be written with "a" before "b".
  const auto answered = ipc_http_response({true, {{"b", 1}, {"a", 2}}});
  EXPECT_EQ(answered.status, 200);
  EXPECT_EQ(std::string(answered.body.begin(), answered.body.end()), R"({"b":1,"a":2})");
}

TEST(PageMessage, ReadsTheCallAndTakesTheDocumentAsOrigin) {
  // The error id here is 4294967295, the largest that fits in 32 bits.
  auto call = parse_page_message(
      R"({"cmd":"save_config","callback":1,"error":4294967295,"payload":{"a":[1]},"invokeKey":"k"})",
      "http://hostkit.localhost/index.html");
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->command, "save_config");
  EXPECT_EQ(call->callback, 1u);
  EXPECT_EQ(call->error, 4294967295u);
  // The inner braces make a one-element array, matching the [1] of the message.
  EXPECT_EQ(std::get<nlohmann::json>(call->body), nlohmann::json({{"a", {1}}}));
  EXPECT_EQ(call->invoke_key, "k");
  EXPECT_EQ(call->origin, "http://hostkit.localhost/index.html");

  // Payload and key may both be missing: the body becomes an empty object and the key an empty
  // string, and neither is a reason to refuse.
  auto bare = parse_page_message(R"({"cmd":"c","callback":1,"error":2})", "about:blank");
  ASSERT_TRUE(bare);
  EXPECT_EQ(std::get<nlohmann::json>(bare->body), nlohmann::json::object());
  EXPECT_EQ(bare->invoke_key, "");
}

TEST(PageMessage, MalformedMessagesAreRefused) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // A NUL byte ends the general JSON parser's input early; it is never JSON.
      {"{\"cmd\":\"x\",\"callback\":1,\"error\":2,\"payload\":1\0}"s,
       "page message is not a JSON object"},
      {"{\"cmd\":\"x\",\"callback\":1,\"error\":2,\"payload\":1 \0}"s,
       "page message is not a JSON object"},
      {"{\"cmd\":\"x\",\"callback\":1,\"error\":2}\0{\"cmd\":\"y\"}"s,
       "page message is not a JSON object"},
      {"", "page message is not a JSON object"},
      {"[1]", "page message is not a JSON object"},
      {"{\"cmd\":", "page message is not a JSON object"},
      {R"({"callback":1,"error":2})", "page message without a command"},
      {R"({"cmd":"","callback":1,"error":2})", "page message without a command"},
      {R"({"cmd":5,"callback":1,"error":2})", "page message without a command"},
      {R"({"cmd":"c","error":2})", "page message without a valid callback id"},
      {R"({"cmd":"c","callback":-1,"error":2})", "page message without a valid callback id"},
      {R"({"cmd":"c","callback":1.5,"error":2})", "page message without a valid callback id"},
      {R"({"cmd":"c","callback":1,"error":4294967296})", "page message without a valid error id"},
      {R"({"cmd":"c","callback":1,"error":"2"})", "page message without a valid error id"},
  };
  for (const auto& [text, reason] : cases) {
    // Both readers are asked. The quick one only has to decline, while the full parse has to name
    // the reason.
    EXPECT_FALSE(read_plain_page_message(text)) << text;
    auto call = parse_page_message(text, "about:blank");
    ASSERT_FALSE(call) << text;
    EXPECT_EQ(call.error(), reason) << text;
  }
}

TEST(PageMessage, AnswerScriptUsesTheCallbackOfTheOutcome) {
  // The flag picks the id: success delivers to 7, the callback, and failure to 8, the error id.
  // The value follows as JSON, so a string keeps its quotes.
  EXPECT_EQ(ipc_answer_script(7, 8, {true, 1}), "window.__HOSTKIT_INTERNALS__.deliver([7,1])");
  EXPECT_EQ(ipc_answer_script(7, 8, {false, "no"}),
            "window.__HOSTKIT_INTERNALS__.deliver([8,\"no\"])");
}

TEST(InvokeKey, MatchesOnlyTheSameNonEmptyKey) {
  EXPECT_TRUE(invoke_key_matches("abc-123", "abc-123"));
  EXPECT_FALSE(invoke_key_matches("abc-123", "abc-124"));
  // A correct beginning is not enough; the lengths must agree too.
  EXPECT_FALSE(invoke_key_matches("abc-123", "abc-12"));
  EXPECT_FALSE(invoke_key_matches("abc-123", ""));
  // Equal but empty keys still do not match. A message without a key is read as having an empty
  // one, so it cannot pass even where the expected key is empty.
  EXPECT_FALSE(invoke_key_matches("", ""));
}

// Arbitrary bytes in every part of a request or message: each parse ends in a call or a
// reason, never a crash or an exception.
TEST(IpcRandomized, ArbitraryRequestBytesNeverCrash) {
  // The fixed seed repeats the same inputs on each run with a given standard library, so a failing
  // round can be reproduced.
  std::mt19937 random(20261217);
  const std::string alphabet = "{}[]\":,%/|?#0123456789abcdefxyz:- \\\n";
  // Gives 0 to max characters. About one in four is an arbitrary byte, NUL included, and the
  // others come from characters the two formats use, which gets the text further into the parsers.
  auto text = [&](std::size_t max) {
    std::string out(std::uniform_int_distribution<std::size_t>(0, max)(random), ' ');
    for (char& c : out) {
      c = random() % 4 == 0 ? static_cast<char>(random() & 0xff)
                            : alphabet[random() % alphabet.size()];
    }
    return out;
  };
  // The first prefix leaves the address wholly random. The last opens a page message with valid
  // ids and serves again below as the start of a body.
  const std::vector<std::string> prefixes = {"", "ipc://localhost/", "http://ipc.localhost/",
                                             "{\"cmd\":\"c\",\"callback\":1,\"error\":2,"};
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string& prefix = prefixes[random() % prefixes.size()];
    webview::HttpRequest request;
    request.method = random() % 4 == 0 ? text(6) : "POST";
    request.uri = prefix + text(40);
    // Random text is seldom a valid id, so half the rounds use a generated number. The generator
    // yields 32-bit values, so these always fit.
    if (random() % 2)
      request.headers.set("Hostkit-Callback", text(12));
    else
      request.headers.set("Hostkit-Callback", std::to_string(random()));
    request.headers.set("Hostkit-Error", random() % 2 ? text(12) : "3");
    request.headers.set("Hostkit-Invoke-Key", text(40));
    request.headers.set("Origin", text(40));
    if (random() % 2) request.headers.set("Content-Type", "application/json");
    // The same bytes are tried as a request body and as a page message. After the prefix they
    // still need a field and a closing brace, so both outcomes depend on the random tail.
    const std::string body = (random() % 2 ? prefixes[3] : std::string()) + text(80);
    request.body.assign(body.begin(), body.end());
    ASSERT_NO_THROW({
      auto call = parse_ipc_request(request);
      if (call) {
        // Counts accepted HTTP requests only; page messages are checked but not counted.
        ++accepted;
        EXPECT_FALSE(call->command.empty());
      } else {
        EXPECT_FALSE(call.error().empty());
      }
      auto message = parse_page_message(body, request.uri);
      if (message) {
        EXPECT_FALSE(message->command.empty());
      } else {
        EXPECT_FALSE(message.error().empty());
      }
    });
  }
  // The generator reaches the accepting paths too, not only the early refusals.
  EXPECT_GT(accepted, 0);
}

// What a page message means, read with the general JSON parser alone: the oracle for the
// quicker reader of the usual shape.
std::expected<IpcCall, std::string> reference_reading(std::string_view text) {
  // The last argument turns exceptions off: bad input comes back as a discarded value, tested
  // next.
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) {
    return std::unexpected("page message is not a JSON object");
  }
  IpcCall call;
  auto cmd = message.find("cmd");
  // The checks run in a fixed order: command, callback id, error id. A message with several faults
  // is therefore refused for the first of them, and the reader under test has to choose the same
  // one.
  if (cmd == message.end() || !cmd->is_string() || cmd->get<std::string>().empty()) {
    return std::unexpected("page message without a command");
  }
  call.command = cmd->get<std::string>();
  for (auto [name, target] : {std::pair{"callback", &call.callback}, {"error", &call.error}}) {
    auto id = message.find(name);
    // The number is read as 64 bits before the range check, so 4294967296 is refused and does not
    // wrap to 0. Negative numbers, "1.0" and "1e2" are not unsigned to the parser and fail
    // earlier.
    if (id == message.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() > UINT32_MAX) {
      return std::unexpected(std::string("page message without a valid ") + name + " id");
    }
    *target = static_cast<std::uint32_t>(id->get<std::uint64_t>());
  }
  auto payload = message.find("payload");
  // Only an absent payload becomes an empty object; an explicit null stays null.
  call.body = payload == message.end() ? nlohmann::json::object() : *payload;
  auto key = message.find("invokeKey");
  // A key of another type, such as 5, is passed over and leaves the field empty, without refusing
  // the message.
  if (key != message.end() && key->is_string()) call.invoke_key = key->get<std::string>();
  return call;
}

// Builds random messages from field fragments, damages some, and requires the parser under test to
// agree with the reference on acceptance, reason and every field read.
TEST(IpcRandomized, PageMessagesMeanWhatTheGeneralParserReads) {
  // The first value of each list is the usual valid one. The others sit near a limit or break a
  // rule: escapes, bytes that are not UTF-8, a raw tab, leading zeros, ids out of range, and
  // brackets inside strings that would mislead a reader counting them. The first five fields are
  // the usual ones, and the loop below depends on that order.
  const std::vector<std::pair<std::string, std::vector<std::string>>> fields = {
      {"cmd",
       {R"("get_config")", R"("")", R"("a\u0062c")", R"("plugin:shell|open")", "5", "null",
        "\"\xc3\xa9\"", "\"\xff\"", R"("tab	in")"}},
      {"callback",
       {"0", "7", "01", "-1", "-0", "4294967295", "4294967296", "1.0", "1e2", R"("3")",
        "99999999999999999999999"}},
      {"error", {"2", "00", "12345678901", "true"}},
      {"payload",
       {"{}", "[1,2]", R"({"a":{"b":["}"]}})", R"("x\"y")", "null", "tru", R"({"a":})", "[1,]",
        "12", R"({"k":"\u00e9"})", "{", R"({"a":1}})", R"([{"]"}])"}},
      {"invokeKey", {R"("k-1")", R"("")", "5", R"("a\\b")"}},
      {"other", {"1", R"("x")"}},
      {"escaped cmd", {R"("x")"}},
  };
  // The empty string is listed twice to make compact messages more frequent.
  const std::vector<std::string> spaces = {"", "", " ", "\n\t", "\r "};
  std::mt19937 random(424242);
  auto pick = [&](const auto& list) -> const auto& {
    return list[random() % list.size()];
  };
  int plain_accepted = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string text = pick(spaces) + "{";
    // Up to six fields: fewer than three cannot make a call, and a sixth can repeat the command,
    // so both readings must also agree on which of two equal names counts.
    const int count = static_cast<int>(random() % 7);
    for (int i = 0; i < count; ++i) {
      // Mostly the usual fields with their usual values, so that whole calls come up often.
      const auto& [name, values] = fields[random() % 3 == 0 ? random() % fields.size() : i % 5];
      // Half the picks are the usual value outright; the other half draw from the whole list,
      // which includes it again.
      const std::string& value = random() % 2 ? values[0] : pick(values);
      if (i > 0) text += "," + pick(spaces);
      text += "\"" + (name == "escaped cmd" ? std::string(R"(c\u006dd)") : name) + "\"" +
              pick(spaces) + ":" + pick(spaces) + value + pick(spaces);
    }
    text += "}" + pick(spaces);
    // One message in five is damaged, by a cut or by one inserted character. The position may
    // equal the length, where the cut changes nothing and the insertion appends.
    if (random() % 5 == 0) {
      const std::size_t at = random() % (text.size() + 1);
      if (random() % 2) {
        text.resize(at);
      } else {
        // The picked character is a reference into the temporary string, which lives until the end
        // of this statement, long enough for insert to copy it. The list has no NUL, because the
        // reference reading has no rule of its own for one.
        text.insert(at, 1, pick(std::string("{}[]\",:\\ 0a")));
      }
    }
    const auto expected = reference_reading(text);
    const auto actual = parse_page_message(text, "https://chat.kivo.ai/");
    // Stops at the first disagreement, since the code below reads an error or a value from both
    // results.
    ASSERT_EQ(actual.has_value(), expected.has_value()) << text;
    if (!expected) {
      EXPECT_EQ(actual.error(), expected.error()) << text;
      continue;
    }
    // Counts messages that both readings accepted, whichever reader inside the parser handled
    // them.
    ++plain_accepted;
    EXPECT_EQ(actual->command, expected->command) << text;
    EXPECT_EQ(actual->callback, expected->callback) << text;
    EXPECT_EQ(actual->error, expected->error) << text;
    EXPECT_EQ(actual->invoke_key, expected->invoke_key) << text;
    EXPECT_EQ(actual->body, expected->body) << text;
    // The reference leaves the origin unset, so it is compared with the address passed in.
    EXPECT_EQ(actual->origin, "https://chat.kivo.ai/");
  }
  // Keeps the comparison meaningful: if changed fragments made nearly all of the 30,000 messages
  // invalid, the test would compare little but refusals.
  EXPECT_GT(plain_accepted, 1000);
}

}  // namespace
}  // namespace hostkit
