#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/native/com_ptr.h"
#include "tests/windows/fake_webview2/stub_bases.h"
#include "tests/windows/published_ids/published_interface_ids.h"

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

// An interface a fake object answers QueryInterface for: the name its identifier is published
// under, and the name a test withholds it by (null: always offered).
struct Offer {
  const char* published_name;
  const char* withhold = nullptr;
};

// Whether `riid` is the published identifier of the interface named `name`.
bool is_published(REFIID riid, const char* name);

// Records that a reference of a fake object of `kind` was released on a thread other than the
// one that made the object; any thread may call it.
void record_foreign_release(const std::string& kind);

// The kinds record_foreign_release noted, in order.
std::vector<std::string> foreign_release_log();
void clear_foreign_releases();

// IUnknown for the fake objects: live-object bookkeeping, a note of every release made off the
// object's own thread, and a QueryInterface that answers exactly the published identifiers of
// the interfaces the object offers, with E_NOINTERFACE for the rest and for withheld ones.
template <typename Top>
class FakeObject : public Top {
 public:
  FakeObject(std::string kind, std::vector<Offer> offers)
      : kind_(std::move(kind)), offers_(std::move(offers)), thread_(GetCurrentThreadId()) {
    ++state().live[kind_];
  }
  virtual ~FakeObject() { --state().live[kind_]; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(riid, IID_IUnknown)) {
      *out = static_cast<IUnknown*>(static_cast<Top*>(this));
    } else {
      for (const Offer& offer : offers_) {
        if (!is_published(riid, offer.published_name)) continue;
        if (!offer.withhold || !withheld(offer.withhold)) *out = static_cast<Top*>(this);
        break;
      }
      if (!*out) *out = find_system(riid);
    }
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    if (GetCurrentThreadId() != thread_) record_foreign_release(kind_);
    ULONG left = --refs_;
    if (left == 0) std::unique_ptr<FakeObject>{this};
    return left;
  }

 protected:
  // A system interface (streams) the object answers besides its offers, or null.
  virtual void* find_system(REFIID) { return nullptr; }

 private:
  std::string kind_;
  std::vector<Offer> offers_;
  DWORD thread_;
  std::atomic<ULONG> refs_ = 1;
};

// QueryInterface on an object of the host by the published identifier of `name`, as the
// runtime asks; null when the object does not offer it.
template <typename T>
ComPtr<T> query_published(IUnknown* object, const char* name) {
  ComPtr<T> out;
  const GUID* iid = kivo::testing::published_iid(name);
  if (object && iid && FAILED(object->QueryInterface(*iid, reinterpret_cast<void**>(out.put())))) {
    out.reset();
  }
  return out;
}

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
