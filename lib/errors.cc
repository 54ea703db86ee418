// Program registration, fatal errors, folded warnings and the warning summary.
#include "errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "outfile.h"
#include "read_place.h"

namespace {

int init_error_message_flag = 0;  // nonzero once registered
int total_warnings = 0;           // every warning call, folded ones included
int same_warning_cnt = 0;         // unprinted repeats of last_warning
char last_warning[512] = "";       // last printed warning text
char error_program_name[100] = ""; // argv[0], at most 99 characters
char error_command_line[1000] = ""; // argv joined by blanks, at most 998

// Longest command line kept; an argument that would pass it stops the join.
constexpr size_t kMaxCommandLine = 998;

bool registered() { return init_error_message_flag != 0; }

// The count of folded repeats not yet reported.
void print_pending_repeats() {
  if (same_warning_cnt > 0)
    std::fprintf(stderr, "\nPrevious warning repeated %d times\n", same_warning_cnt);
}

// Set when a fatal error ends the process. A fatal exit frees nothing on
// purpose, so the leak check of a sanitizer build has nothing to say then.
bool fatal_exit = false;

void print_command_line_block() {
  if (registered())
    std::fprintf(stderr, "\nCOMMAND LINE WAS:\n------------------\n%s\n", error_command_line);
}

// The heading of an error or warning block: "TITLE: " and the program name
// (none before registration) after an empty line, then the rule under it.
void print_heading(const char *title, const char *rule) {
  std::fprintf(stderr, "\n%s: %s\n%s\n", title, registered() ? error_program_name : "", rule);
}

// The rest of an error block: the message, then the command line.
void print_error_body(const char *fmt, va_list args) {
  std::vfprintf(stderr, fmt, args);
  std::fprintf(stderr, "\n");
  print_command_line_block();
}

// The same for a fatal error, with the line "in FILE, line N" of a file being
// read (read_place_enter) after the message.
void print_fatal_body(const char *fmt, va_list args) {
  const char *place = read_place_current();
  if (place[0] == '\0') {
    print_error_body(fmt, args);
    return;
  }
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string message(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(message.data(), message.size() + 1, fmt, args);
  if (message.empty() || message.back() != '\n') message += '\n';
  std::fprintf(stderr, "%s%s\n", message.c_str(), place);
  print_command_line_block();
}

// A standard stream that was closed when the program started gets its
// number back, taken by a descriptor that refuses every write (or read):
// else the first file the program opens would take it, and a report meant
// for the stream would land in that file. The stream fails as it would have,
// and the check at the end reports the lost output. Taken in order, each
// closed number is the lowest free one when its turn comes.
void hold_closed_standard_streams() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
      open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
}

// The system error of a write to standard output that has failed, now or
// earlier; 0 when none has. The stream drops what a failed write held, so a
// failure of an earlier flush (a plot program's "Created file" line, say)
// leaves nothing to write here: a write of no bytes then asks the output
// again, which names the cause for a closed stream or a full device; else
// the reason is no longer known.
int standard_output_failure() {
  errno = 0;
  if (std::fflush(stdout) != 0) return errno != 0 ? errno : EIO;
  if (!std::ferror(stdout)) return 0;
  errno = 0;
  if (write(STDOUT_FILENO, "", 0) < 0 && errno != 0) return errno;
  return EIO;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Asked by the leak checker at exit: skip the check after a fatal error.
extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off() {
  return fatal_exit ? 1 : 0;
}
#endif

void init_nnsubs(int argc, char **argv, const char *rcsid) {
  (void)rcsid;
  hold_closed_standard_streams();
  init_error_message_flag++;
  total_warnings = 0;
  const char *name = (argc > 0 && argv != nullptr && argv[0] != nullptr) ? argv[0] : "";
  // Bounded copies: an over-long argv[0] is cut, never written past the field.
  std::snprintf(error_program_name, sizeof error_program_name, "%s", name);
  std::snprintf(error_command_line, kMaxCommandLine + 1, "%s", name);
  size_t length = std::strlen(error_command_line);
  for (int i = 1; i < argc && argv[i] != nullptr; i++) {
    size_t arg_length = std::strlen(argv[i]);
    if (length + arg_length + 1 > kMaxCommandLine) break;
    error_command_line[length] = ' ';
    std::memcpy(error_command_line + length + 1, argv[i], arg_length + 1);
    length += arg_length + 1;
  }
}

void exit_nnsubs(void) {
  // A report lost to a full disk or a closed stream must not end as a
  // success: buffered output shows its failure only here.
  if (const int err = standard_output_failure())
    fatal_error("error writing to standard output: %s", std::strerror(err));
  print_pending_repeats();
  if (total_warnings > 0)
    std::fprintf(stderr, "\nWARNING\n-------\n%d %s\n", total_warnings,
                 "non-fatal errors occurred during program execution!");
  total_warnings = 0;
  same_warning_cnt = 0;
  init_error_message_flag = 0;
  last_warning[0] = '\0';
}

void fatal_error(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vfatal_error(fmt, args);
}

void vfatal_error(const char *fmt, va_list args) {
  print_pending_repeats();
  print_heading("ERROR", "----------------");
  print_fatal_body(fmt, args);
  fatal_exit = true;
  std::exit(-1);
}

void coredump_error(const char *fmt, ...) {
  print_heading("ERROR CORE BEING DUMPED", "------------------------");
  va_list args;
  va_start(args, fmt);
  print_error_body(fmt, args);
  va_end(args);
  std::fflush(stderr);
  // The point is the core image: make sure no handler (a sanitizer's, say)
  // turns the signal into an ordinary exit.
  fatal_exit = true;
  outfile_remove_held();  // the default action below runs no exit handler
  std::signal(SIGBUS, SIG_DFL);
  kill(getpid(), SIGBUS);
  std::exit(-1);
}

void warning(const char *fmt, ...) {
  total_warnings++;
  char work[sizeof last_warning];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(work, sizeof work, fmt, args);  // cut at 511 characters
  va_end(args);
  if (std::strcmp(work, last_warning) == 0) {
    same_warning_cnt++;
    return;
  }
  print_heading("WARNING", "----------------");
  if (same_warning_cnt != 0)
    std::fprintf(stderr, "Previous warning repeated %d times\n", same_warning_cnt);
  same_warning_cnt = 0;
  std::memcpy(last_warning, work, sizeof last_warning);
  std::fprintf(stderr, "%s\n", last_warning);
}

char *get_program_name(void) { return error_program_name; }

char *get_command_line(void) { return error_command_line; }
