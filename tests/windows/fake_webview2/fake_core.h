#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/native/com_ptr.h"
#include "tests/windows/fake_webview2/stub_bases.h"

namespace fake_webview2 {

using base::native::ComPtr;

using base::native::ComPtr;

// The state the control surface sets and reads. Single-threaded: the engine and the tests
// run on one user-interface thread.
struct FakeState {
  std::vector<std::string> log;
  std::set<std::string> withheld;
  std::map<std::string, HRESULT> failures;
  std::map<std::string, int> live;
};
FakeState& state();

void record(std::string entry);
// The failure configured for the call, or S_OK.
HRESULT failure_of(const std::string& call);
bool withheld(const std::string& name);
std::string narrow(const wchar_t* text);
LPWSTR co_string(const std::wstring& text);
// Runs `work` later on this thread, from its message queue.
void deliver(std::function<void()> work);

// IUnknown for the fake objects: atomic count, live-object bookkeeping and a QueryInterface
// that asks the object which interface an identifier names.
template <typename Top>
class FakeObject : public Top {
 public:
  explicit FakeObject(std::string kind) : kind_(std::move(kind)) { ++state().live[kind_]; }
  virtual ~FakeObject() { --state().live[kind_]; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(riid, IID_IUnknown)) {
      *out = static_cast<IUnknown*>(static_cast<Top*>(this));
    } else {
      *out = find(riid);
    }
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) std::unique_ptr<FakeObject>{this};
    return left;
  }

 protected:
  // Answers the interface for an identifier, or null.
  virtual void* find(REFIID riid) = 0;

 private:
  std::string kind_;
  ULONG refs_ = 1;
};

template <typename T, typename... Args>
ComPtr<T> make_fake(Args&&... args) {
  return ComPtr<T>::adopt(std::make_unique<T>(std::forward<Args>(args)...).release());
}

}  // namespace fake_webview2

namespace fake_webview2 {
template <typename I, typename T>
ComPtr<I> upcast(ComPtr<T> object) {
  return ComPtr<I>::adopt(object.detach());
}
}  // namespace fake_webview2
