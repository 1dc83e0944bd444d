#pragma once

#include <windows.h>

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
}  // namespace fake_webview2
