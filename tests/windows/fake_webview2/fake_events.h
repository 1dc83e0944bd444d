#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/windows/fake_webview2/fake_api.h"

// Raising events on the most recent fake web view; each answers what the host returned.
namespace fake_webview2 {
void reset_events();
HRESULT raise_navigation_starting(const wchar_t* uri, int* cancel_written);
HRESULT raise_simple(const char* event);
HRESULT raise_web_message(const wchar_t* source, const wchar_t* message, int as_string);
HRESULT raise_resource_request(const wchar_t* method, const wchar_t* uri, const FakeHeader* headers,
                               int header_count, const unsigned char* body, int body_length);
HRESULT raise_new_window(const wchar_t* uri, int has_position, UINT32 left, UINT32 top,
                         int has_size, UINT32 width, UINT32 height, int features_fail);
HRESULT raise_download_starting(const wchar_t* uri, const wchar_t* proposed_path);
HRESULT raise_download_state(int state, const wchar_t* uri, const wchar_t* result_path);
HRESULT raise_permission(int kind, int* state_written);

// What the host answered a request of the page engine.
struct PageResponse {
  int status = 0;
  std::wstring reason;
  std::wstring headers;  // the header block, "Name: value" lines
  std::string body;
};

// The document scripts and resource filters the host gave the most recent web view.
std::vector<std::wstring> current_document_scripts();
std::vector<std::wstring> current_resource_filters();

// Raises WebResourceRequested for a request the page engine makes; `done` gets the response
// once the host has set it and completed its deferral, or at once when it took none (nothing
// when it set none). Answers what the host's handler returned.
HRESULT raise_page_request(const std::wstring& method, const std::wstring& uri,
                           const std::vector<std::pair<std::wstring, std::wstring>>& headers,
                           const std::string& body,
                           std::function<void(std::optional<PageResponse>)> done);
}  // namespace fake_webview2
