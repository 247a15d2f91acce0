// One row of the project's benchmark table, printed by each benchmark after its own output and
// collected by bench/run.sh. Both sides of a row come from the same run.
//
//   ours  time per run of our code, in seconds
//   peer  time per run of the peer (another library doing the same work), or the limit the goal
//         sets (e.g. 0.005 for "under 5 ms"), in seconds
//   goal  the ratio peer / ours asked for: 1 means "at least as fast as the peer" (or "within
//         the limit"), 2 "twice as fast", 0.5 "at least half as fast"
#pragma once

#include <cstdio>

namespace kova::bench {

inline void ReportRow(const char* path, double ours, double peer, double goal) {
  std::printf("KOVA_BENCH\t%s\t%.9g\t%.9g\t%.9g\n", path, ours, peer, goal);
  std::fflush(stdout);
}

}  // namespace kova::bench
