// Child runs with their time limit, exit status, stderr and peak memory.
#include "child_usage.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace child_usage {

namespace {

// Resident memory of this process now, in KB.
long resident_kb() {
  // Both values start at zero, so a statm file that does not parse gives 0 KB; the second number
  // in statm is the resident page count.
  long pages = 0, resident = 0;
  FILE *fp = std::fopen("/proc/self/statm", "r");
  if (fp == nullptr) return 0;
  if (std::fscanf(fp, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(fp);
  // Pages become KB through the page size in KB: with 4096-byte pages each page counts 4, so 300
  // resident pages give 1200.
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

Usage run(const std::function<int()> &fn, int seconds) {
  // Buffered output is flushed before fork, so the child does not inherit a copy of it and print
  // it a second time.
  std::fflush(nullptr);
  // The temporary file is made before fork so that parent and child share it: the child's stderr
  // goes into it, and the parent reads it back after the wait.
  FILE *err = std::tmpfile();
  // A forked child starts with the parent's resident pages counted as its own.
  const long inherited = resident_kb();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    // Any failed redirection ends the child with 127, the status that run_program's callers read
    // as a program that could not start.
    if (null < 0 || dup2(null, 1) < 0 || err == nullptr || dup2(fileno(err), 2) < 0) _exit(127);
    // The soft limit sends SIGXCPU; the hard one, a little later, ends a
    // child that survives it.
    const rlim_t cpu = static_cast<rlim_t>(seconds);
    // With seconds 10, SIGXCPU comes at 10 CPU seconds and the hard limit's kill comes at 15.
    const struct rlimit cpu_limit = {cpu, cpu + 5};
    if (setrlimit(RLIMIT_CPU, &cpu_limit) != 0) _exit(127);
    alarm(static_cast<unsigned>(kHangSeconds));
    // std::exit rather than _exit, so fn's buffered stdio output still reaches the redirected
    // streams.
    std::exit(fn());
  }
  int status = 0;
  struct rusage usage {};
  // wait4 fills usage with the child's own CPU times and its peak resident size, ru_maxrss, which
  // Linux gives in KB.
  wait4(pid, &status, 0, &usage);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  // A child ended by a signal, such as SIGXCPU or SIGALRM, gets status -1; grown_kb subtracts the
  // size measured in the parent before fork.
  Usage result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss - inherited, cpu,
               ""};
  if (err != nullptr) {
    // The child's writes moved the shared file offset, so reading must start again from the
    // beginning.
    std::rewind(err);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, err)) > 0) result.err.append(buf, n);
    std::fclose(err);
  }
  return result;
}

Usage run_program(const std::string &dir, const std::string &program,
                  const std::vector<std::string> &args, int seconds, long limit_mb) {
  std::vector<std::string> words{program.substr(program.rfind('/') + 1)};
  words.insert(words.end(), args.begin(), args.end());
  return run(
      [&] {
#if defined(__SANITIZE_ADDRESS__)
        const char *given = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(given != nullptr ? given : "") +
                                    ":hard_rss_limit_mb=" + std::to_string(limit_mb);
        setenv("ASAN_OPTIONS", options.c_str(), 1);
#else
        const rlim_t bytes = static_cast<rlim_t>(limit_mb) << 20;
        const struct rlimit limit = {bytes, bytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0) return 127;
#endif
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        if (chdir(dir.c_str()) == 0) execv(program.c_str(), argv.data());
        return 127;
      },
      seconds);
}

std::string fatal_block(const std::string &name, const std::string &message) {
  return "\nERROR: " + name + "\n----------------\n" + message + "\n";
}

}  // namespace child_usage
