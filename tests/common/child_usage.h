// Runs a piece of code in a child process under a time limit and reports how
// it ended and how much memory it took: the check that a hostile input stops
// quickly and cheaply, whatever it declares.
#ifndef TESTS_COMMON_CHILD_USAGE_H
#define TESTS_COMMON_CHILD_USAGE_H

#include <functional>
#include <string>
#include <vector>

namespace child_usage {

struct Usage {
  int status;        // exit status (fn's result, or what exit was given); -1 after a signal
  long grown_kb;     // peak resident memory above what the child inherited, in KB
  double cpu_seconds;  // user plus system CPU time of the child
  std::string err;   // everything it printed on stderr
};

// Forks; the child runs fn with standard output discarded and at most
// seconds of CPU time (then SIGXCPU ends it), and exits with fn's result.
// The bound is on the work done, so a machine loaded by other processes
// cannot end a run early; a child that waits without working (blocked on
// a read) is ended by SIGALRM only after kHangSeconds.
Usage run(const std::function<int()> &fn, int seconds);

// Wall-clock seconds after which a child that is still there is ended: a
// guard against a hang, far beyond any bound on work.
constexpr int kHangSeconds = 900;

// Runs program (argv[0] its file name) with args in the directory dir as
// run() runs fn, with its memory held to about limit_mb so that a run that
// would grow past it fails quickly there instead of taking the machine's
// memory: an address-space limit, or in a sanitizer build (which reserves
// huge address ranges for its shadow memory) the sanitizer's resident-memory
// limit. status 127 when the program cannot be started.
Usage run_program(const std::string &dir, const std::string &program,
                  const std::vector<std::string> &args, int seconds, long limit_mb);

// The fatal-error block a program built on the foundation library prints
// for message, name being its argv[0].
std::string fatal_block(const std::string &name, const std::string &message);

}  // namespace child_usage

#endif  // TESTS_COMMON_CHILD_USAGE_H
