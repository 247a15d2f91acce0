// Memory tests: the peak resident memory of a piece of work, run in a child process so that
// nothing the test process holds already counts, and nothing the work holds stays behind.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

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

}  // namespace kova::test
