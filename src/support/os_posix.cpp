/*
 * Fills buffers from the kernel's random source, names threads, reads a thread's stack size and
 * runs a job on a new thread with a chosen stack size. run_on_thread passes the name and job to
 * thread_main in a heap-allocated ThreadStart, then blocks until the thread has ended. Failures to
 * get random bytes or create the thread come back as a Status carrying the system's message.
 */
#ifndef _WIN32
#include <pthread.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "support/os.hpp"

namespace ordavin::support {

Status os_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // getrandom may deliver less than asked: if 300 bytes are wanted and 256 arrive, the next call
    // asks for the remaining 44. An empty span makes no call.
    ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      // An interrupting signal is no failure; nothing was written, so the same range is asked for
      // again.
      if (errno == EINTR) continue;
      return Error{std::string("getrandom: ") + std::strerror(errno)};
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

void set_current_thread_name(const std::string& name) {
  // Linux keeps 15 bytes of a thread name.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::size_t current_thread_stack_reserve() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  std::size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

namespace {
struct ThreadStart {
  std::string name;
  std::function<void()> job;
};

void* thread_main(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  set_current_thread_name(start->name);
  start->job();
  return nullptr;
}
}  // namespace

Status run_on_thread(const std::string& name, std::size_t stack_reserve, std::function<void()> job) {
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) rc = pthread_attr_setstacksize(&attr, stack_reserve);
  if (rc != 0) {
    pthread_attr_destroy(&attr);
    return Error{std::strerror(rc) + std::string(" (os error ") + std::to_string(rc) + ")"};
  }
  auto start = std::make_unique<ThreadStart>(ThreadStart{name, std::move(job)});
  pthread_t thread;
  // start keeps ownership during the call, so a failed creation still frees the ThreadStart here.
  rc = pthread_create(&thread, &attr, thread_main, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return Error{std::strerror(rc) + std::string(" (os error ") + std::to_string(rc) + ")"};
  start.release();  // owned by the thread now
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace ordavin::support
#endif
