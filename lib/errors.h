// Program registration, fatal errors, folded warnings and the warning summary.
#ifndef TESSALY_ERRORS_H
#define TESSALY_ERRORS_H

// Registers the program: stores argv[0] (cut at 99 characters) and the command
// line (argv joined by blanks, at most 998 characters). rcsid is not used.
void init_nnsubs(int argc, char **argv, const char *rcsid);

// Prints the pending repeat line and the warning summary on stderr, then
// resets the module state. Cannot fail.
void exit_nnsubs(void);

// Prints the framed error block on stderr and exits with status -1 (255).
[[noreturn]] void fatal_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// As fatal_error without the repeat line, then raises SIGBUS; exits -1 if
// the signal returns.
[[noreturn]] void coredump_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Counts a warning and prints it unless it repeats the last printed text.
void warning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The stored program name and command line (empty before registration).
char *get_program_name(void);
char *get_command_line(void);

#endif
