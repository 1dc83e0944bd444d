/*
 * Holds the state that the fake browser objects and the page engine share, and declares a stream
 * that notes its reads. That state is one World reached by reference through world(), so what one
 * side writes the other can read later. The page engine, for example, stores source and title
 * there before it raises the events that announce them. Objects kept as raw pointers in World are
 * borrowed, while its ComPtr members hold references.
 */
#pragma once

#include <memory>
#include <optional>

#include "tests/windows/fake_webview2/fake_api.h"
#include "tests/windows/fake_webview2/fake_core.h"

namespace fake_webview2 {

// A memory stream that records the size of every read (the host reads request bodies).
class RecordingStream : public FakeObject<IStream> {
 public:
  RecordingStream(const unsigned char* data, int length, std::vector<int>* reads);
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* read) override;
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* written) override;
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                 ULARGE_INTEGER* position) override;
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* stream, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                                   ULARGE_INTEGER* written) override;
  HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
  HRESULT STDMETHODCALLTYPE Revert() override;
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb,
                                       DWORD type) override;
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb,
                                         DWORD type) override;
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flag) override;
  HRESULT STDMETHODCALLTYPE Clone(IStream** stream) override;

 protected:
  void* find_system(REFIID riid) override;

 private:
  ComPtr<IStream> inner_;
  // Borrowed: the vector must outlive the stream.
  std::vector<int>* reads_;
};

// Everything the objects share: the most recent objects and what the host wrote.
struct Creation {
  int mode = FAKE_CREATE_COMPLETE;
  HRESULT code = S_OK;
  bool null_object = false;
  // Empty by default, and calling an empty std::function throws, so check it first.
  std::function<HRESULT()> held;
};

struct World {
  std::map<std::string, std::wstring> environment_options;
  Creation environment_creation;
  Creation controller_creation;
  // These three raw pointers hold no reference, so each is valid only while something else keeps
  // its object alive.
  webview::abi::ICoreWebView2Environment* environment = nullptr;
  webview::abi::ICoreWebView2Controller* controller = nullptr;
  webview::abi::ICoreWebView2* webview = nullptr;
  std::wstring version = L"143.0.3650.58";
  HRESULT version_code = S_OK;
  bool version_null = false;
  HRESULT script_completion = S_OK;
  std::wstring source;
  std::wstring title;
  FakeResponseInfo response{};
  std::vector<int> body_reads;
  // The -1 differs from both FALSE and TRUE, so an untouched value can be told from a written one.
  int new_window_handled = -1;
  int new_window_set = 0;
  int new_window_completed = 0;
  int download_cancel = -1;
  int download_handled = -1;
  std::wstring download_path;
  ComPtr<IUnknown> download_operation;
  std::vector<FakeCookieSpec> cookies;
  std::vector<std::wstring> cookie_texts;  // keeps the specs' texts alive
  int cookie_listing = FAKE_COOKIES_LIST;
  Creation cookie_creation;
  HRESULT cookie_code = S_OK;
};
World& world();

ComPtr<webview::abi::ICoreWebView2Environment> create_fake_environment();

}  // namespace fake_webview2
