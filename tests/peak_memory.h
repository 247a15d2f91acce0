// Memory tests: the peak resident memory of a piece of work, run in a child process so that
// nothing the test process holds already counts, and nothing the work holds stays behind; and
// the bytes allocated and in use.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <cstddef>
#include <functional>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOVA_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KOVA_TEST_ASAN 1
#endif
#ifdef KOVA_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace kova::test {

// Runs `work` in a child process. The child's peak resident memory in MiB, or -1 when it did
// not end normally; *exitCode gets what `work` returned (the child's exit code).
inline long ChildPeakMiB(const std::function<int()>& work, int* exitCode) {
  const pid_t child = fork();
  if (child == 0) _exit(work());
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) return -1;
  *exitCode = WEXITSTATUS(status);
  return usage.ru_maxrss / 1024;
}

// Bytes the process has allocated and not freed: an allocation counter that neither the
// sanitizer's quarantine nor the allocator's caches inflate.
inline size_t HeapBytesInUse() {
#ifdef KOVA_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace kova::test
