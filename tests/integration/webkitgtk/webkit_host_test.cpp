/*
 * Drives a real WebKitGTK view inside a GTK window and checks the message bridge, startup scripts,
 * load and navigation callbacks, custom protocols and script evaluation. A test configures a
 * builder, usually with a "kvtest" handler that serves its page, and passes it to build(), which
 * adds the message collector and creates the host. The page reports back through
 * window.ipc.postMessage, and the test compares messages_. Nothing arrives unless the GTK main
 * context runs, so tests wait with run_until or wait_for_messages before they check.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/gtk_test_environment.h"
#include "webview/webkitgtk/webkit_host.h"

namespace {

using kivo::testing::run_until;
using webview::HttpRequest;
using webview::HttpResponse;
using webview::ProtocolResponder;

// Sets only the type and body; the status stays at the default of HttpResponse.
HttpResponse html(const std::string& body) {
  HttpResponse response;
  response.headers.set("content-type", "text/html");
  response.body.assign(body.begin(), body.end());
  return response;
}

std::string text_of(const HttpRequest& request) {
  return std::string(request.body.begin(), request.body.end());
}

// A window with one web view whose "kvtest" protocol serves the pages of the test and whose
// page messages are collected.
class WebKitHostTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 640, 480);
  }
  void TearDown() override {
    // The host goes first, while the window that contains its view still exists.
    host_.reset();
    gtk_widget_destroy(window_);
  }

  webview::WebViewBuilder builder() { return webview::webview_builder_new(context_); }

  // Takes over the test's builder and adds the collector last. Text and address are pushed
  // together, so messages_[i] and message_urls_[i] describe the same message.
  void build(webview::WebViewBuilder b) {
    b.set_on_message([this](HttpRequest request) {
      messages_.push_back(text_of(request));
      message_urls_.push_back(request.uri);
    });
    auto host = webview::webkitgtk::build_webkit_webview(std::move(b), GTK_CONTAINER(window_));
    ASSERT_TRUE(host.has_value()) << webview::webview_error_debug(host.error());
    host_ = std::move(*host);
    gtk_widget_show_all(window_);
  }

  // Waits for at least this many messages and gives false on run_until's default timeout. Later
  // messages can still come, so a test that must rule them out keeps the loop running a while
  // longer.
  bool wait_for_messages(std::size_t count) {
    return run_until([&] { return messages_.size() >= count; });
  }

  // Declared before host_, so it is destroyed after the host built from it.
  webview::WebContext context_;
  GtkWidget* window_ = nullptr;
  std::unique_ptr<webview::webkitgtk::WebKitHost> host_;
  std::vector<std::string> messages_;
  std::vector<std::string> message_urls_;
};

TEST_F(WebKitHostTest, PageMessagesCarryTextAndThePageAddressOnly) {
  auto b = builder();
  b.add_protocol("kvtest", [](const std::string&, HttpRequest, ProtocolResponder responder) {
    responder.respond(html(R"(<script>
      window.ipc.postMessage({not: 'text'});
      window.ipc.postMessage(42);
      window.ipc.postMessage('hello');
    </script>)"));
  });
  b.set_start_url("kvtest://localhost/page");
  build(std::move(b));
  ASSERT_TRUE(wait_for_messages(1));
  // The condition never holds, so this runs the loop for the full 200 ms and gives a message made
  // from the object or from 42 time to appear.
  run_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(messages_, std::vector<std::string>{"hello"});
  EXPECT_EQ(message_urls_.front(), "kvtest://localhost/page");
}

TEST_F(WebKitHostTest, StartupScriptsRunInOrderBeforeThePageAndCanPost) {
  auto b = builder();
  b.add_startup_script({"window.__order = ['first'];"});
  // The push works only if the first script has already created the array in the same page, and
  // the post shows that the bridge exists before any page script runs.
  b.add_startup_script({"window.__order.push('second'); window.ipc.postMessage('from startup');"});
  b.add_protocol("kvtest", [](const std::string&, HttpRequest, ProtocolResponder responder) {
    responder.respond(
        html("<script>window.__order.push('page');"
             "window.ipc.postMessage(JSON.stringify(window.__order));</script>"));
  });
  b.set_start_url("kvtest://localhost/");
  build(std::move(b));
  ASSERT_TRUE(wait_for_messages(2));
  EXPECT_EQ(messages_[0], "from startup");
  // The array grows from ["first"] to ["first","second"] in the startup scripts, and the page's
  // own script adds "page" before posting it as JSON.
  EXPECT_EQ(messages_[1], R"(["first","second","page"])");
}

TEST_F(WebKitHostTest, MessagesPostedWhileOneIsDeliveredAllArriveInOrder) {
  // The bridge carries messages on one reused event; a page listener that posts while that
  // event is being delivered must not lose its message or replace the first one.
  auto b = builder();
  // The flag `again` lets the listener post just once; without it, its own message would trigger
  // it again without end.
  b.add_protocol("kvtest", [](const std::string&, HttpRequest, ProtocolResponder responder) {
    responder.respond(html(R"(<script>
      let again = true;
      window.addEventListener('__hostkit_ipc__', function () {
        if (!again) return;
        again = false;
        window.ipc.postMessage('posted during delivery');
      });
      window.ipc.postMessage('first');
      window.ipc.postMessage('after');
    </script>)"));
  });
  b.set_start_url("kvtest://localhost/");
  build(std::move(b));
  ASSERT_TRUE(wait_for_messages(3));
  // The nested message comes second because it is sent before the page's postMessage('first') call
  // returns, and only then does the page post 'after'.
  EXPECT_EQ(messages_, (std::vector<std::string>{"first", "posted during delivery", "after"}));
}

TEST_F(WebKitHostTest, FramesCannotReachTheBridge) {
  // A frame of another origin must not be able to send messages that would be reported
  // with the top page's address.
  auto b = builder();
  b.add_protocol("kvtest", [](const std::string&, HttpRequest, ProtocolResponder responder) {
    responder.respond(html(R"(<iframe src="kvother://elsewhere/frame"></iframe><script>
      window.addEventListener('message', function () { window.ipc.postMessage('top saw frame'); });
    </script>)"));
  });
  // The frame tries its own bridge, the raw WebKit handler and the parent's bridge. Each try
  // swallows its exception, so 'frame done' is still sent, and the top page's message then proves
  // that all three attempts were made.
  b.add_protocol("kvother", [](const std::string&, HttpRequest, ProtocolResponder responder) {
    responder.respond(html(R"(<script>
      try { window.ipc.postMessage('frame ipc'); } catch (e) {}
      try { window.webkit.messageHandlers.ipc.postMessage('frame direct'); } catch (e) {}
      try { window.parent.ipc.postMessage('via parent'); } catch (e) {}
      window.parent.postMessage('frame done', '*');
    </script>)"));
  });
  b.set_start_url("kvtest://localhost/");
  build(std::move(b));
  ASSERT_TRUE(wait_for_messages(1));
  // Keeps the loop running so that a frame message arriving late would still be caught by the
  // exact comparison below.
  run_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(messages_, std::vector<std::string>{"top saw frame"});
}

TEST_F(WebKitHostTest, LoadEventsAndNavigationVeto) {
  std::vector<std::string> loads;
  std::vector<std::string> asked;
  auto b = builder();
  b.add_protocol(
      "kvtest", [](const std::string&, HttpRequest request, ProtocolResponder responder) {
        // The start page clicks the blocked link after 50 ms and goes to /next after 300 ms, so
        // the veto is put to use before the allowed navigation.
        if (request.uri == "kvtest://localhost/") {
          responder.respond(
              html("<a id=a href='kvtest://localhost/blocked'>x</a><script>"
                   "setTimeout(function(){ document.getElementById('a').click(); }, 50);"
                   "setTimeout(function(){ location.href = 'kvtest://localhost/next'; }, 300);"
                   "</script>"));
        } else {
          responder.respond(html("<p>next</p>"));
        }
      });
  b.set_on_load([&](webview::LoadPhase phase, const std::string& url) {
    loads.push_back((phase == webview::LoadPhase::Started ? "started " : "finished ") + url);
  });
  // Answering false stops the navigation; here that happens for an address containing "blocked".
  b.set_on_navigate([&](const std::string& url) {
    asked.push_back(url);
    return url.find("blocked") == std::string::npos;
  });
  b.set_start_url("kvtest://localhost/");
  build(std::move(b));
  // Two pages with a start and a finish each make four events. The vetoed click must add none, or
  // the exact list below would differ.
  ASSERT_TRUE(run_until([&] { return loads.size() >= 4; }));
  EXPECT_EQ(loads, (std::vector<std::string>{
                       "started kvtest://localhost/", "finished kvtest://localhost/",
                       "started kvtest://localhost/next", "finished kvtest://localhost/next"}));
  // Searches instead of comparing the whole list, so the test doesn't depend on which other
  // navigations are put to the callback.
  EXPECT_NE(std::find(asked.begin(), asked.end(), "kvtest://localhost/blocked"), asked.end());
  EXPECT_EQ(host_->current_url(), "kvtest://localhost/next");
}

TEST_F(WebKitHostTest, ProtocolRequestsCarryMethodHeadersAndBodyAndMayBeAnsweredFromAnyThread) {
  std::vector<std::string> seen;
  std::vector<std::thread> workers;
  auto b = builder();
  b.add_protocol(
      "kvtest", [&](const std::string&, HttpRequest request, ProtocolResponder responder) {
        // The GET is the page itself; the POST that its script sends falls through to the echo
        // part below.
        if (request.method == "GET") {
          responder.respond(html(R"(<script>
        fetch('kvtest://localhost/echo', {method: 'POST', body: 'payload-\u00e9',
                                          headers: {'X-Kivo-Test': 'yes'}})
          .then(function (r) { return r.text().then(function (t) { return r.status + ':' + t; }); })
          .then(function (t) { window.ipc.postMessage(t); },
                function (e) { window.ipc.postMessage('fetch failed'); });
      </script>)"));
          return;
        }
        seen.push_back(request.method + " " + request.uri + " " +
                       std::string(request.headers.first("x-kivo-test")) + " " + text_of(request));
        // The responder moves into the thread, so the handler returns with the request still open
        // and the worker completes it later.
        workers.emplace_back([responder = std::move(responder)]() mutable {
          HttpResponse response;
          response.status = 201;
          response.headers.set("content-type", "text/plain");
          // Lets the page's script read the reply even if the engine treats the fetch as
          // cross-origin.
          response.headers.set("access-control-allow-origin", "*");
          const std::string body = "answered on a worker";
          response.body.assign(body.begin(), body.end());
          responder.respond(std::move(response));
        });
      });
  b.set_start_url("kvtest://localhost/");
  build(std::move(b));
  // The result is kept and asserted only after the joins: a failing ASSERT returns at once, and
  // destroying a joinable std::thread ends the program.
  const bool done = wait_for_messages(1);
  for (auto& w : workers)
    w.join();
  ASSERT_TRUE(done);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "POST kvtest://localhost/echo yes payload-\xC3\xA9");
  EXPECT_EQ(messages_[0], "201:answered on a worker");
}

TEST_F(WebKitHostTest, RequestWhoseResponderIsDroppedFailsInsteadOfHanging) {
  auto b = builder();
  b.add_protocol("kvtest",
                 [](const std::string&, HttpRequest request, ProtocolResponder responder) {
                   if (request.uri == "kvtest://localhost/") {
                     responder.respond(html(R"(<script>
        fetch('kvtest://localhost/never').then(function () { window.ipc.postMessage('answered'); },
                                               function () { window.ipc.postMessage('failed'); });
      </script>)"));
                   }
                   // Any other request: the responder goes out of scope unanswered.
                 });
  b.set_start_url("kvtest://localhost/");
  build(std::move(b));
  ASSERT_TRUE(wait_for_messages(1));
  // fetch rejects only when no response comes at all. An error status such as 500 would still have
  // posted 'answered'.
  EXPECT_EQ(messages_[0], "failed");
}

TEST_F(WebKitHostTest, AHandlerThatThrowsIsAnsweredWithAServerErrorUnlessItAnsweredFirst) {
  auto b = builder();
  b.add_protocol("kvtest",
                 [](const std::string&, HttpRequest request, ProtocolResponder responder) {
                   if (request.uri == "kvtest://localhost/") {
                     responder.respond(html(R"(<script>
        var answerOf = function (path) {
          return fetch('kvtest://localhost/' + path).then(function (r) {
            return r.text().then(function (t) { return r.status + ':' + t; });
          }, function () { return 'failed'; });
        };
        Promise.all([answerOf('throws'), answerOf('answers-then-throws')])
          .then(function (all) { window.ipc.postMessage(all.join(' ')); });
      </script>)"));
                     return;
                   }
                   if (request.uri == "kvtest://localhost/answers-then-throws") {
                     HttpResponse ok;
                     ok.headers.set("content-type", "text/plain");
                     ok.body = {'o', 'k'};
                     responder.respond(std::move(ok));
                   }
                   // Reached by both fetched paths. For answers-then-throws the response has
                   // already been given, and the exception must not replace it.
                   throw std::runtime_error("the handler broke");
                 });
  b.set_start_url("kvtest://localhost/");
  build(std::move(b));
  ASSERT_TRUE(wait_for_messages(1));
  // Promise.all keeps the order of its inputs, so the result of 'throws' comes first whichever
  // request finishes earlier.
  EXPECT_EQ(messages_[0], "500:the local protocol handler failed 200:ok");
}

TEST_F(WebKitHostTest, EvaluatedScriptsRunInThePage) {
  auto b = builder();
  b.set_start_html("<p>blank</p>");
  std::vector<webview::LoadPhase> phases;
  b.set_on_load([&](webview::LoadPhase phase, const std::string&) { phases.push_back(phase); });
  build(std::move(b));
  // Waits for both the start and the finish of the load, so the script below runs in the loaded
  // page.
  ASSERT_TRUE(run_until([&] { return phases.size() >= 2; }));
  host_->eval_script("window.ipc.postMessage(String(1 + 2));");
  ASSERT_TRUE(wait_for_messages(1));
  EXPECT_EQ(messages_[0], "3");
}

TEST_F(WebKitHostTest, PendingBuilderErrorCreatesNothing) {
  auto b = builder();
  b.add_protocol("kvtest", [](const std::string&, HttpRequest, ProtocolResponder) {});
  // Registering the name a second time reports nothing here; the builder keeps the error until the
  // build.
  b.add_protocol("kvtest", [](const std::string&, HttpRequest, ProtocolResponder) {});
  // Calls the build function directly because the fixture's build() asserts success.
  auto host = webview::webkitgtk::build_webkit_webview(std::move(b), GTK_CONTAINER(window_));
  ASSERT_FALSE(host.has_value());
  EXPECT_TRUE(host.error().is<webview::WebViewError::DuplicateCustomProtocol>());
  // A window without a child shows that the failed build added no widget to it.
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(window_)), nullptr);
}

}  // namespace
