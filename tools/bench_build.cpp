// Runs commands several times and prints the wall time, the processor time
// and the peak memory of each.
//
//   bench_build RUNS -- COMMAND [ARGS...] [-- COMMAND [ARGS...]]...
//
// One warm-up run of each command comes first and is not counted (it fills
// the page cache with the input and settles the output files). Then come
// RUNS rounds, each running every command once, in the order given: on a
// machine that others share, a load that comes and goes falls on all the
// commands alike, so that their ratios hold where their times do not. Each
// counted run is timed from fork to the end of wait4; its processor time is
// the child's user and system time together, over all its threads (the
// median is given); the peak memory is the largest resident set of the
// child over the counted runs, as the kernel reports it. The children's standard output is discarded, their
// standard error kept. Prints one line a command, in the order given:
//
//   median 0.312 s  min 0.301 s  max 0.330 s  cpu 0.405 s  peak 117.4 MiB  (7 runs after 1 warm-up)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct runResult {
  double seconds = 0;
  double cpuSeconds = 0;
  long maxRssKiB = 0;
  bool ok = false;
};

runResult runOnce(char** argv) {
  runResult out;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(stderr, "bench_build: fork: %s\n", std::strerror(errno));
    return out;
  }
  if (pid == 0) {
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, STDOUT_FILENO);
    execvp(argv[0], argv);
    std::fprintf(stderr, "bench_build: cannot start %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  pid_t done;
  do {
    done = wait4(pid, &status, 0, &usage);
  } while (done < 0 && errno == EINTR);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (done < 0) {
    std::fprintf(stderr, "bench_build: wait4: %s\n", std::strerror(errno));
    return out;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_build: %s failed (status %d)\n", argv[0],
                 WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return out;
  }
  out.maxRssKiB = usage.ru_maxrss;  // kilobytes on Linux
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  out.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  out.ok = true;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
    std::fprintf(stderr, "usage: bench_build RUNS -- COMMAND [ARGS...] [-- COMMAND [ARGS...]]...\n");
    return 2;
  }
  char* end = nullptr;
  const long runs = std::strtol(argv[1], &end, 10);
  if (*end != '\0' || runs < 1 || runs > 1000) {
    std::fprintf(stderr, "bench_build: RUNS must be a number from 1 to 1000\n");
    return 2;
  }
  // Each "--" ends the command before it and becomes its terminating null.
  std::vector<char**> commands;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") != 0) continue;
    argv[i] = nullptr;
    if (i + 1 == argc || std::strcmp(argv[i + 1], "--") == 0) {
      std::fprintf(stderr, "bench_build: a \"--\" with no command after it\n");
      return 2;
    }
    commands.push_back(argv + i + 1);
  }

  for (char** command : commands) {
    if (!runOnce(command).ok) return 1;
  }
  std::vector<std::vector<double>> times(commands.size()), cpuTimes(commands.size());
  std::vector<long> peakKiB(commands.size(), 0);
  for (long i = 0; i < runs; ++i) {
    for (size_t c = 0; c < commands.size(); ++c) {
      const runResult r = runOnce(commands[c]);
      if (!r.ok) return 1;
      times[c].push_back(r.seconds);
      cpuTimes[c].push_back(r.cpuSeconds);
      peakKiB[c] = std::max(peakKiB[c], r.maxRssKiB);
    }
  }
  // The middle run; for an even count, the mean of the two middle ones.
  const auto median = [](std::vector<double>& t) {
    std::sort(t.begin(), t.end());
    const size_t n = t.size();
    return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
  };
  for (size_t c = 0; c < commands.size(); ++c) {
    std::vector<double>& t = times[c];
    const double wall = median(t);
    std::printf("median %.3f s  min %.3f s  max %.3f s  cpu %.3f s  peak %.1f MiB  (%ld runs after 1 warm-up)\n",
                wall, t.front(), t.back(), median(cpuTimes[c]), static_cast<double>(peakKiB[c]) / 1024.0, runs);
  }
  return 0;
}
