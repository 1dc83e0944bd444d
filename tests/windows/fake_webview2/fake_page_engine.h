#pragma once

#include <string>

// The fake runtime's page engine, for tests of the whole program: it loads what the host
// navigates to (the host's local protocols through WebResourceRequested, loopback http
// addresses over the network), raises the page events a load raises, and makes the page calls
// a test asks for the way a page's script makes them, by the page API's own key and address
// and within the document's content policy. It runs no script: what the host does is written
// to a log, one JSON object a line, for the test to read.
//
// It is on when the environment variable FAKE_WEBVIEW2_PAGE_LOG names the log file. A test
// hands it page calls through WM_COPYDATA to its message-only window of class
// "FakeWebView2PageControl" (the text: a JSON object {"call": command, "args": {...}}).
namespace fake_webview2 {

bool page_engine_enabled();
// Loads `uri` into the most recent web view, as the engine does after Navigate.
void page_engine_navigate(const std::wstring& uri);
// Notes a script the host ran in the page.
void page_engine_script_run(const std::wstring& script);

}  // namespace fake_webview2
