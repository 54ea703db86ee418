// Program registration, fatal errors, folded warnings and the warning summary.
#ifndef TESSALY_ERRORS_H
#define TESSALY_ERRORS_H

#include <cstdarg>

// Registers the program: stores argv[0] (cut at 99 characters) and the command
// line (argv joined by blanks, at most 998 characters; the first argument that
// would pass that ends the join). A standard stream found closed gets a
// descriptor that refuses writes, so that no file opened later takes its
// number. rcsid is not used. Cannot fail.
void init_nnsubs(int argc, char **argv, const char *rcsid);

// Flushes standard output; a failure, now or earlier, is fatal "error writing
// to standard output: <reason>". Then prints the pending repeat line and the
// warning summary on stderr and resets the module state.
void exit_nnsubs(void);

// Prints the pending repeat line and the framed error block (with the command
// line once registered) on stderr and exits with status -1 (255). Outside
// text goes in as a "%s" argument, never as fmt.
[[noreturn]] void fatal_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// fatal_error with the arguments as a va_list (for another module's own
// fatal-error routine).
[[noreturn]] void vfatal_error(const char *fmt, va_list args) __attribute__((format(printf, 1, 0)));

// As fatal_error without the repeat line and with the "CORE BEING DUMPED"
// header, then raises SIGBUS (default action); exits -1 if it returns.
[[noreturn]] void coredump_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Counts a warning and prints it on stderr unless its text (cut at 511
// characters) repeats the last printed one; repeats are counted and reported
// under the next printed warning, a fatal error or the summary.
void warning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The stored program name and command line (empty before registration); the
// module owns the text.
char *get_program_name(void);
char *get_command_line(void);

#endif
