// Reads CLOCK_MONOTONIC, prints it (nanoseconds) on its own line on standard
// output, then execs its arguments in its own place: the start time of a run
// is taken just before the subject's exec.
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: launch program [argument...]\n");
    return 2;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  std::fflush(stdout);
  execvp(argv[1], argv + 1);
  std::perror("launch: exec");
  return 127;
}
