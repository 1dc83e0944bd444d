/*
 * Runs a callable on a pthread with a chosen stack size and blocks until it ends. The stack size
 * travels in the thread attributes, the callable and name in a ThreadStart that the calling frame
 * owns. The join keeps that frame, and with it everything the callable refers to, alive for as
 * long as the thread runs.
 */
#include <pthread.h>

#include <cstring>
#include <memory>

#include "src/platform/sized_thread.h"

namespace kivo::platform {

namespace {

struct ThreadStart {
  std::move_only_function<void()> body;
  std::string name;
};

// Borrows `argument` without freeing it; the starting thread keeps the ownership.
extern "C" void* sized_thread_main(void* argument) {
  auto* start = static_cast<ThreadStart*>(argument);
  // Linux keeps 15 bytes of a thread's name; a longer name is refused, so it is cut.
  ::pthread_setname_np(::pthread_self(), start->name.substr(0, 15).c_str());
  start->body();
  return nullptr;
}

// Destroys the attributes only if their initialisation succeeded, so `ok` must be checked before
// `get` is used.
class ThreadAttributes {
 public:
  ThreadAttributes() { ok_ = ::pthread_attr_init(&attributes_) == 0; }
  ~ThreadAttributes() {
    if (ok_) ::pthread_attr_destroy(&attributes_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  bool ok() const { return ok_; }
  pthread_attr_t* get() { return &attributes_; }

 private:
  pthread_attr_t attributes_{};
  bool ok_ = false;
};

}  // namespace

std::expected<void, std::string> run_on_sized_thread(std::size_t stack_bytes, std::string_view name,
                                                     std::move_only_function<void()> body) {
  ThreadAttributes attributes;
  if (!attributes.ok()) return std::unexpected(std::string("cannot initialise thread attributes"));
  // The pthread calls return their error instead of setting errno; a size below the system's
  // minimum is refused here, before any thread exists.
  if (const int error = ::pthread_attr_setstacksize(attributes.get(), stack_bytes); error != 0) {
    return std::unexpected(std::string(std::strerror(error)));
  }
  auto start = std::make_unique<ThreadStart>(ThreadStart{std::move(body), std::string(name)});
  pthread_t thread{};
  if (const int error = ::pthread_create(&thread, attributes.get(), sized_thread_main, start.get());
      error != 0) {
    return std::unexpected(std::string(std::strerror(error)));
  }
  ::pthread_join(thread, nullptr);
  return {};
}

}  // namespace kivo::platform
