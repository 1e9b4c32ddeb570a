// Runs test work on a thread with a small stack, so that a walk that recurses
// on nesting depth overflows there (and crashes the test) instead of passing
// on the main thread's roomy stack. Only for the test binaries.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/token.h"

namespace host::testing {

inline constexpr std::size_t kSmallStack = 256 * 1024;

// Runs `work()` on a thread of `stack_bytes` and waits for it. Returns the
// message of a host::Abort the work threw, or nothing. GoogleTest assertions
// belong outside, on the calling thread.
template <class Work>
std::optional<std::string> run_on_small_stack(Work work, std::size_t stack_bytes = kSmallStack) {
  struct Job {
    Work* work;
    std::optional<std::string> abort;
    static void run_work(void* raw) {
      auto* job = static_cast<Job*>(raw);
      try {
        (*job->work)();
      } catch (const Abort& abort) {
        job->abort = abort.message();
      }
    }
#ifdef _WIN32
    static DWORD WINAPI run(void* raw) {
      run_work(raw);
      return 0;
    }
#else
    static void* run(void* raw) {
      run_work(raw);
      return nullptr;
    }
#endif
  };
  Job job{&work, std::nullopt};
#ifdef _WIN32
  HANDLE thread = CreateThread(nullptr, stack_bytes, &Job::run, &job,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return std::string("could not start a thread");
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
#else
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  if (pthread_create(&thread, &attr, &Job::run, &job) != 0) {
    pthread_attr_destroy(&attr);
    return std::string("could not start a thread");
  }
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
#endif
  return job.abort;
}

// `open` repeated `depth` times, then `inner`, then `close` repeated.
inline std::string nested_text(std::string_view open, std::string_view inner,
                               std::string_view close, std::size_t depth) {
  std::string text;
  text.reserve((open.size() + close.size()) * depth + inner.size());
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

}  // namespace host::testing
