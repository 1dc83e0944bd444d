// Page messages, local-protocol requests and their responses.
#include <gmock/gmock.h>

#include <thread>

#include "tests/windows/webview2/fake_runtime.h"
#include "webview/webview2/controller.h"
#include "webview/webview2/protocol_requests.h"

namespace webview::webview2::testing {
namespace {

using ::testing::ElementsAre;

// Attaches the protocol hooks straight to a bare web view, without the hosted build. The container
// is the window the hooks are given, and destroying it is how a later test makes posting an answer
// fail.
class ProtocolTest : public FakeRuntimeTest {
 protected:
  void SetUp() override {
    FakeRuntimeTest::SetUp();
    parent = make_window(200, 100);
    container = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, parent, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    environment = ComPtr<abi::ICoreWebView2Environment>::adopt(fake().new_environment());
    auto made = create_controller(environment.get(), container, std::nullopt, false);
    ASSERT_TRUE(made.has_value());
    controller = *made;
    ASSERT_HRESULT_SUCCEEDED(controller->get_CoreWebView2(core.put()));
    fake().clear_log();
  }
  void TearDown() override {
    // The references go first, since the base teardown destroys the windows and closes OLE.
    core.reset();
    controller.reset();
    environment.reset();
    FakeRuntimeTest::TearDown();
  }
  // Attaches one protocol `ipc` whose handler keeps what it got; `answer` runs inside it.
  void attach(const std::string& scheme, std::function<void(ProtocolResponder&)> answer = nullptr) {
    WebViewOptions options;
    options.protocols["ipc"] = [this, answer](const std::string& id, HttpRequest request,
                                              ProtocolResponder responder) {
      seen_id = id;
      requests.push_back(std::move(request));
      if (answer) answer(responder);
      // A responder that can still answer is kept alive here, so a test can answer it later or
      // hand it to another thread.
      if (responder.can_respond()) kept.push_back(std::move(responder));
    };
    auto attached =
        attach_protocol_hooks(core.get(), environment.get(), container, "wv-1", scheme, options);
    ASSERT_TRUE(attached.has_value());
    // On success the handlers have moved from the options into the hook.
    EXPECT_TRUE(options.protocols.empty());
  }
  HRESULT request(const wchar_t* method, const wchar_t* uri, std::vector<FakeHeader> headers = {},
                  const std::string& body = {}) {
    // An empty body is passed as a null pointer, which stands for a request without one.
    return fake().raise_resource_request(
        method, uri, headers.data(), static_cast<int>(headers.size()),
        body.empty() ? nullptr : reinterpret_cast<const unsigned char*>(body.data()),
        static_cast<int>(body.size()));
  }
  FakeResponseInfo response() {
    FakeResponseInfo info{};
    fake().last_response(&info);
    return info;
  }

  HWND parent = nullptr;
  HWND container = nullptr;
  ComPtr<abi::ICoreWebView2Environment> environment;
  ComPtr<abi::ICoreWebView2Controller> controller;
  ComPtr<abi::ICoreWebView2> core;
  std::string seen_id;
  std::vector<HttpRequest> requests;
  std::vector<ProtocolResponder> kept;
};

TEST(ProtocolAddressTest, PrefixRewriteAndNavigationForms) {
  // The match needs the scheme, the name and a dot after it. "ipc.other" therefore passes, while
  // "ipc/x" lacks the dot and "ipcx." is another name.
  EXPECT_TRUE(protocol_prefix_matches("http://ipc.localhost/x", "http", "ipc"));
  EXPECT_TRUE(protocol_prefix_matches("http://ipc.other/x", "http", "ipc"));
  EXPECT_FALSE(protocol_prefix_matches("http://ipc/x", "http", "ipc"));
  EXPECT_FALSE(protocol_prefix_matches("http://ipc", "http", "ipc"));
  EXPECT_FALSE(protocol_prefix_matches("http://ipc.localhost/x", "https", "ipc"));
  EXPECT_FALSE(protocol_prefix_matches("http://ipcx.localhost/", "http", "ipc"));
  EXPECT_EQ(
      protocol_request_uri("http://ipc.localhost/x?next=http://ipc.localhost/y", "http", "ipc"),
      "ipc://localhost/x?next=ipc://localhost/y");
  EXPECT_EQ(protocol_url_for_navigation("ipc://localhost/x", "http", "ipc"),
            "http://ipc.localhost/x");
  EXPECT_EQ(protocol_url_for_navigation("ipc://localhost/x", "https", "ipc"),
            "https://ipc.localhost/x");
}

TEST_F(ProtocolTest, FiltersUseSourceKindsWhenOfferedAndThePlainCallOtherwise) {
  attach("http");
  EXPECT_THAT(calls(),
              ElementsAre("WebView.AddWebResourceRequestedFilterWithRequestSourceKinds(http://"
                          "ipc.*,0,0xffffffff)",
                          "WebView.add_WebResourceRequested"));
  fake().clear_log();
  // Without this interface the hook falls back to the older filter call and still registers its
  // event.
  fake().withhold("WebView2_22");
  attach("https");
  EXPECT_THAT(calls(), ElementsAre("WebView.AddWebResourceRequestedFilter(https://ipc.*,0)",
                                   "WebView.add_WebResourceRequested"));
}

TEST_F(ProtocolTest, FailingFilterKeepsTheTableAndRegistersNothing) {
  fake().fail("WebView.AddWebResourceRequestedFilterWithRequestSourceKinds", E_FAIL);
  WebViewOptions options;
  options.protocols["ipc"] = [](const std::string&, HttpRequest, ProtocolResponder) {};
  auto attached =
      attach_protocol_hooks(core.get(), environment.get(), container, "wv", "http", options);
  EXPECT_FALSE(attached.has_value());
  // The failed attach leaves the handlers with the caller and registers no event, so nothing is
  // half attached.
  EXPECT_EQ(options.protocols.size(), 1u);
  EXPECT_FALSE(called("WebView.add_WebResourceRequested"));
}

TEST_F(ProtocolTest, RequestReachesTheHandlerInProtocolFormAndAnAnswerIsSetAtOnce) {
  attach("http", [](ProtocolResponder& r) {
    HttpResponse answer;
    answer.status = 200;
    answer.headers.append("Content-Type", "text/html");
    answer.headers.append("X-Two", "a");
    answer.headers.append("x-two", "b");
    // This value is not ASCII, and the header is left out of the block while the others and the
    // answer itself go through.
    answer.headers.append("X-Bad", "caf\xc3\xa9");
    answer.body = {'h', 'i'};
    r.respond(std::move(answer));
  });
  // The two Accept headers are apart here but are grouped under one name, in order. Lookups ignore
  // case, and wide values arrive as UTF-8, so the accented letter becomes the bytes C3 A9.
  ASSERT_EQ(request(L"GET", L"http://ipc.localhost/x?next=http://ipc.localhost/y",
                    {{L"Accept", L"a"}, {L"X-Name", L"caf\u00e9"}, {L"Accept", L"b"}}),
            S_OK);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(seen_id, "wv-1");
  EXPECT_EQ(requests[0].uri, "ipc://localhost/x?next=ipc://localhost/y");
  EXPECT_EQ(requests[0].method, "GET");
  ASSERT_NE(requests[0].headers.find("accept"), nullptr);
  EXPECT_THAT(*requests[0].headers.find("accept"), ElementsAre("a", "b"));
  EXPECT_EQ(requests[0].headers.first("x-name"), "caf\xc3\xa9");
  FakeResponseInfo info = response();
  EXPECT_TRUE(info.has_response);
  EXPECT_EQ(info.status, 200);
  EXPECT_STREQ(info.reason, L"OK");
  // Names are written in lower case, one line for each value, so the repeated name appears twice.
  EXPECT_STREQ(info.headers, L"content-type: text/html\nx-two: a\nx-two: b\n");
  EXPECT_EQ(info.content_length, 2);
  EXPECT_EQ(info.deferral_completed, 1) << "the deferral is completed before the event returns";
}

TEST_F(ProtocolTest, ReasonPhrasesAndContent) {
  struct Case {
    std::uint16_t status;
    std::string body;
    const wchar_t* reason;
    int content_length;
  };
  // 299 has no standard phrase and falls back to "OK". An empty body gives the response no content
  // at all, shown as -1 and not as 0.
  for (const Case& c :
       {Case{404, "x", L"Not Found", 1}, Case{299, "ok", L"OK", 2}, Case{200, "", L"OK", -1}}) {
    requests.clear();
    fake().reset();
    attach("http", [c](ProtocolResponder& r) {
      HttpResponse answer;
      answer.status = c.status;
      answer.body.assign(c.body.begin(), c.body.end());
      r.respond(std::move(answer));
    });
    request(L"GET", L"http://ipc.localhost/");
    FakeResponseInfo info = response();
    EXPECT_EQ(info.status, c.status);
    EXPECT_STREQ(info.reason, c.reason);
    EXPECT_EQ(info.content_length, c.content_length) << c.status;
  }
}

TEST_F(ProtocolTest, UnmatchedAddressesAreLeftToTheEngine) {
  // The hook listens for https, so the first address fails on its scheme and the second on the
  // missing dot. Both return S_OK without a deferral or a response.
  attach("https");
  EXPECT_EQ(request(L"GET", L"http://ipc.localhost/x"), S_OK);
  EXPECT_EQ(request(L"GET", L"https://ipc/x"), S_OK);
  EXPECT_TRUE(requests.empty());
  EXPECT_FALSE(response().has_response);
  EXPECT_FALSE(called("ResourceArgs.GetDeferral"));
}

TEST_F(ProtocolTest, PostBodyIsReadInChunksOf1024) {
  attach("http");
  std::string body(2500, 'b');
  request(L"POST", L"http://ipc.localhost/cmd", {}, body);
  int reads[8]{};
  int n = fake().body_reads(reads, 8);
  // 2500 bytes come as 1024 + 1024 + 452. The fourth read returns 0, which is what ends the loop.
  ASSERT_EQ(n, 4);
  EXPECT_EQ(reads[0], 1024);
  EXPECT_EQ(reads[1], 1024);
  EXPECT_EQ(reads[2], 452);
  EXPECT_EQ(reads[3], 0);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body.size(), 2500u);
  EXPECT_EQ(requests[0].method, "POST");

  // A request without a body gives an empty one, with nothing carried over from the request
  // before.
  request(L"GET", L"http://ipc.localhost/cmd");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[1].body.empty());
}

TEST_F(ProtocolTest, UnreadableRequestsGetTheBadRequestAnswer) {
  attach("http");
  struct Case {
    const wchar_t* method;
    std::vector<FakeHeader> headers;
  };
  // A line feed in a value, a space in the method and a space in a header name are each invalid in
  // HTTP. The 400 is answered inside the event, so no deferral is needed and the handler is not
  // called.
  for (const Case& c : {Case{L"GET", {{L"X-Bad", L"line\nfeed"}}}, Case{L"GE T", {}},
                        Case{L"GET", {{L"Bad Name", L"v"}}}}) {
    // Cleared in each round so that the check for a deferral covers this request alone.
    fake().clear_log();
    ASSERT_EQ(request(c.method, L"http://ipc.localhost/x", c.headers), S_OK);
    FakeResponseInfo info = response();
    EXPECT_EQ(info.status, 400);
    EXPECT_STREQ(info.reason, L"Bad Request");
    EXPECT_STREQ(info.headers, L"");
    EXPECT_EQ(info.content_length, -1);
    EXPECT_FALSE(called("ResourceArgs.GetDeferral"));
  }
  EXPECT_TRUE(requests.empty());
}

TEST_F(ProtocolTest, AnswerFromAWorkerArrivesThroughThePostedTask) {
  attach("http");
  request(L"GET", L"http://ipc.localhost/slow");
  ASSERT_EQ(kept.size(), 1u);
  // The closure owns the responder, and it is mutable because respond() and the move change it.
  std::thread worker([r = std::move(kept[0])]() mutable {
    HttpResponse answer;
    answer.status = 201;
    r.respond(std::move(answer));
  });
  worker.join();
  EXPECT_FALSE(response().has_response) << "nothing may touch the engine off its thread";
  // The worker has finished, but its answer is a task in this thread's queue and takes effect once
  // the queue is pumped.
  ASSERT_TRUE(pump_until([&] { return response().has_response != 0; }));
  EXPECT_EQ(response().status, 201);
  EXPECT_EQ(response().deferral_completed, 1);
}

TEST_F(ProtocolTest, DroppedResponderLeavesTheRequestOpen) {
  // Moving the responder into a local destroys it unanswered on the interface thread.
  attach("http", [](ProtocolResponder& r) { ProtocolResponder gone = std::move(r); });
  request(L"GET", L"http://ipc.localhost/x");
  pump_pending();
  FakeResponseInfo info = response();
  EXPECT_FALSE(info.has_response);
  // A deferral was taken and is not completed: dropping the responder makes up no answer, so the
  // request stays pending.
  EXPECT_EQ(info.deferral_taken, 1);
  EXPECT_EQ(info.deferral_completed, 0);
}

// The request's event arguments, its deferral and the environment belong to the user-interface
// thread's apartment: however a worker lets go of them, they are released back there.
class WorkerReleaseTest : public ProtocolTest {
 protected:
  // Hands the open request to a worker that answers it or just drops it, after destroying the
  // container if asked. Either way the objects must be released on this thread, with no response
  // set and the deferral not completed.
  void hand_to_a_worker(bool window_gone, bool answer) {
    attach("http");
    request(L"GET", L"http://ipc.localhost/x");
    ASSERT_EQ(kept.size(), 1u);
    // Both objects are counted as alive first, so the zero awaited below proves a release and not
    // that they never existed.
    ASSERT_EQ(fake().live("Deferral"), 1);
    ASSERT_EQ(fake().live("ResourceRequestedArgs"), 1);
    // Destroyed before the worker starts, so the attempt to post cannot race with the window's
    // end.
    if (window_gone) DestroyWindow(container);
    std::thread worker([r = std::move(kept[0]), answer]() mutable {
      if (answer) r.respond(HttpResponse{});
    });
    worker.join();
    kept.clear();
    // The release has to reach this thread even when the container is gone, so it cannot depend on
    // a message to that window.
    EXPECT_TRUE(pump_until([] {
      return fake().live("Deferral") == 0 && fake().live("ResourceRequestedArgs") == 0;
    })) << "released once the user-interface thread runs its messages";
    EXPECT_THAT(foreign_releases(), ElementsAre());
    EXPECT_FALSE(response().has_response);
    EXPECT_EQ(response().deferral_completed, 0);
  }
};

TEST_F(WorkerReleaseTest, ResponderDroppedUnansweredOnAWorker) {
  hand_to_a_worker(false, false);
}

TEST_F(WorkerReleaseTest, AnswerWhoseTaskCannotBePosted) {
  // The answer is given but cannot be delivered; it is lost, while the objects it held are still
  // released at home.
  hand_to_a_worker(true, true);
}

TEST_F(ProtocolTest, PageMessagesReachTheHandlerOnlyAsStrings) {
  std::vector<HttpRequest> got;
  auto handler = web_message_handler([&](HttpRequest r) { got.push_back(std::move(r)); });
  abi::EventRegistrationToken token{};
  ASSERT_HRESULT_SUCCEEDED(core->add_WebMessageReceived(handler.get(), &token));
  EXPECT_EQ(fake().raise_web_message(L"http://hostkit.localhost/", L"{\"cmd\":1}", 1), S_OK);
  // The final 0 marks a message that is not a string. The read fails, its error goes back to the
  // engine and the handler is not called.
  EXPECT_EQ(fake().raise_web_message(L"http://hostkit.localhost/", L"", 0), E_INVALIDARG);
  ASSERT_EQ(got.size(), 1u);
  // The message is wrapped as a request: GET, the sending page's address as the uri, the text as
  // the body and no headers.
  EXPECT_EQ(got[0].method, "GET");
  EXPECT_EQ(got[0].uri, "http://hostkit.localhost/");
  EXPECT_EQ(std::string(got[0].body.begin(), got[0].body.end()), "{\"cmd\":1}");
  EXPECT_TRUE(got[0].headers.empty());
}

TEST_F(ProtocolTest, PageMessageWithoutAHandlerIsIgnored) {
  auto handler = web_message_handler(nullptr);
  abi::EventRegistrationToken token{};
  ASSERT_HRESULT_SUCCEEDED(core->add_WebMessageReceived(handler.get(), &token));
  fake().clear_log();
  EXPECT_EQ(fake().raise_web_message(L"http://a/", L"x", 1), S_OK);
  // With no callback the event succeeds without even reading its arguments.
  EXPECT_TRUE(calls_of("WebMessageArgs").empty());
}

TEST_F(ProtocolTest, FirstNavigationWithHeadersUsesAGetRequestCarryingTheBlock) {
  HttpHeaders headers;
  headers.append("X-A", "1");
  // A control character is not allowed in a header value, so this one is missing from the block
  // expected below.
  headers.append("X-Bin", "\x01");
  auto navigated =
      navigate_with_headers(core.get(), environment.get(), "http://ipc.localhost/", headers);
  ASSERT_TRUE(navigated.has_value());
  EXPECT_THAT(calls(),
              ElementsAre("Environment.CreateWebResourceRequest(http://ipc.localhost/,"
                          "GET,no body,x-a: 1\\n)",
                          "Request.get_Uri",
                          "WebView.NavigateWithWebResourceRequest(http://ipc.localhost/)"));
  fake().withhold("WebView2_10");
  EXPECT_FALSE(navigate_with_headers(core.get(), environment.get(), "http://x/", headers));
  fake().fail("Environment.CreateWebResourceRequest", E_FAIL);
  // WebView2_10 is still withheld, yet this succeeds: the request is made before that interface is
  // asked for, and a failure there ends the call early.
  EXPECT_TRUE(navigate_with_headers(core.get(), environment.get(), "http://x/", headers))
      << "a request that cannot be made ends quietly";
}

}  // namespace
}  // namespace webview::webview2::testing
