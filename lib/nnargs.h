// Option tables: command-line parsing, "-help" table, flags text, description-file lines.
#ifndef TESSALY_NNARGS_H
#define TESSALY_NNARGS_H

#include <cstddef>
#include <cstdio>

// Type codes of an ARG entry (the tag shown by the help table in brackets).
constexpr unsigned int ARG_INT = 0;                 // int; <int>
constexpr unsigned int ARG_FLOAT = 1;               // float; <float>
constexpr unsigned int ARG_FLAG = 2;                // int set to 1; <flag>
constexpr unsigned int ARG_CHAR = 3;                // int holding a character; <char>
constexpr unsigned int ARG_STRING = 4;              // char *; <str>
constexpr unsigned int ARG_DOUBLE = 5;              // double; <double>
constexpr unsigned int ARG_INT_LIST = 6;            // caller's int array; <int_list>
constexpr unsigned int ARG_STRING_LIST = 7;         // caller's char * array; <string_list>
constexpr unsigned int ARG_FLOAT_LIST = 8;          // caller's float array; <float_list>
constexpr unsigned int ARG_DOUBLE_LIST = 9;         // caller's double array; <double_list>
constexpr unsigned int ARG_INT_ALLOC_LIST = 10;     // int * made by the parser
constexpr unsigned int ARG_STRING_ALLOC_LIST = 11;  // char ** made by the parser
constexpr unsigned int ARG_FLOAT_ALLOC_LIST = 12;   // float * made by the parser
constexpr unsigned int ARG_DOUBLE_ALLOC_LIST = 13;  // double * made by the parser

// Most words on one logical line of a description or splits file.
constexpr int NNARGS_MAX_WORDS = 100;

// One option-table entry.
struct ARG {
  const char *arg;     // flag name without the leading '-'
  unsigned int type;   // ARG_* code
  void *variable;      // the program variable; for allocated lists the address of the list pointer
  const char *errmsg;  // help text; may be NULL
  double lower_limit;  // range bound; fixed lists: capacity incl. element 0 (<= 0: 256);
                       // allocated lists: item count after parsing
  double upper_limit;  // range bound; equal limits mean no range test
};

// Capacity of a fixed-list array for its table entry's lower_limit, taken from
// the array itself so that the table cannot claim more room than there is.
template <typename T, std::size_t N>
constexpr double nnargs_capacity(T (&)[N]) {
  static_assert(N >= 2, "a counted list needs element 0 and at least one item");
  return static_cast<double>(N);
}

// Parses argv against the table: stores every recognised value, removes flags
// and their values, keeps the other words in order from argv[1] and returns
// their count plus one. Unset allocated lists get an empty list. "-help",
// "--" and an unknown flag (not "-<digit>") print the table to stderr and
// exit(1). Fatal: a value outside its range; an int value that is not
// wholly an integer of stoi's forms or lies outside the int range, a float
// or double value that is not wholly a finite number in its type (no "nan",
// no "inf"), a non-empty item of a number list that is not one (an int item
// is decimal and within the int range; trailing white space allowed in
// each); a flag that needs a value and ends argv or is followed by a flag
// of the table.
int nnargs(int argc, char **argv, ARG *tabp, int tabsize);

// As nnargs, for a program that takes no words of its own: every word must
// be an option or its value. Once the whole line is parsed (so that the
// refusals of nnargs come first), the first other word is fatal, with a
// message that names it and the option before it: "PROG: "3" follows
// -prune_tree, which takes no value", "... follows -features 2,: write a
// list without blanks, as 2,3", "... follows -seed 5, which takes one
// value", or "... follows no option". Words "-<digit>..." are values where
// an option takes one, and refused words elsewhere. A word that the
// partial parse before it kept right after one of its own options is named
// with that option.
void nnargs_options_only(int argc, char **argv, ARG *tabp, int tabsize);

// As nnargs, but unknown flags are kept; "-help"/"--" prints "Arguments are:"
// and this table to stderr, is kept, and the parse returns at once, leaving
// the rest (and the unset lists) to the full parse, which prints its own table.
int nnargs_part(int argc, char **argv, ARG *tabp, int tabsize);

// Reads one logical line (backslash-newline continues it) and points argv[i]
// at its words inside a module buffer that the next call overwrites. argv
// must hold NNARGS_MAX_WORDS pointers; a line with more words is fatal.
// Returns the word count, 0 for a blank line, -1 at end of file.
int fill_argv(char **argv, FILE *describe_file, const char *dfname);

// Parses one logical line of a description or splits file as
// nnargs_options_only does, its first word standing in the program-name
// place. Returns 1 (also at end of file or on a blank line). Exits as
// nnargs does; its refusals end with the line "in DESCRIBE_FNAME, line N"
// of the word at fault (which replaces the bad-flag text's hint to run the
// program), and a word no option takes is refused as
// "DESCRIBE_FNAME line N: "versicolor," follows -labels setosa,: ...".
int nnargs_from_file(FILE *describe_file, const char *describe_fname, ARG *tabp, int tabsize);

// Prints one help line per entry to fp. Cannot fail.
void nnargs_print_table(const ARG *tabp, int tabsize, FILE *fp);

// The set options as "-flag value" items, two blanks apart; a line that
// would pass 78 columns ends in a backslash and the next starts with one
// blank. The text ends with "\n". The text lives in module storage until the next
// call of any flags-text function. It holds every set option whole, however
// long (a list of one value per class of the largest class count included):
// the run comment made from it is the whole command line. Cannot fail but
// for memory.
char *nnargs_get_flags(const ARG *tabp, int tabsize);
// As nnargs_get_flags, but ending in " \\\n" (the text continues).
char *nnargs_get_part_flags(const ARG *tabp, int tabsize);
// The set options on one line, no final newline; same storage.
char *nnargs_get_flags_one_line(const ARG *tabp, int tabsize);
// Prints "ALL FLAGS:" and every option, unset ones marked, to fp.
void nnargs_print_flags(const ARG *tabp, int tabsize, FILE *fp);

// Fill a fixed counted list of length elements (<= 0: 256) from a word with
// separators "," and ":" (strings also "-"). Extra items are dropped with a
// warning. The string form cuts the word in place and points into it; its
// element 0 is a new 8-byte text of the count, owned by the caller.
void nnargs_get_int_list(const char *string, int *list, int length);
void nnargs_get_float_list(const char *string, float *list, int length);
void nnargs_get_double_list(const char *string, double *list, int length);
void nnargs_get_string_list(char *string, char **list, int length);

// New counted lists sized to the word; empty items count (as 0). The caller
// owns the list (and, for strings, every item and the count text).
int *nnargs_get_int_alloc_list(const char *string);
float *nnargs_get_float_alloc_list(const char *string);
double *nnargs_get_double_alloc_list(const char *string);
char **nnargs_get_string_alloc_list(const char *string);

// Points the named entry at another variable; nothing when absent.
void nnargs_set_variable(const char *name, void *variable, ARG *tabp, int tabsize);
// Sets the named entry's lower_limit (a fixed list's capacity); nothing when absent.
void nnargs_set_list_length(const char *name, int length, ARG *tabp, int tabsize);

// Makes *pnew_tab: copies of the first table's entries, then the second's,
// with names and help texts copied (a NULL help stays NULL). Free it with
// nnargs_free_argtab.
void nnargs_combine_argtabs(const ARG *first_tab, int first_size, const ARG *second_tab,
                            int second_size, ARG **pnew_tab, int *pnew_size);
// Frees a table made by nnargs_combine_argtabs (never a static table).
void nnargs_free_argtab(ARG *tab, int size);

// Next token of str (NULL continues the previous string) up to one of the
// characters of tokEnd (NULL: the rest). Adjacent separators give an empty
// token; returns NULL at the end. The token lives in module storage until
// the next call; str must stay alive between calls and is not changed.
char *nn_strtok(const char *str, const char *tokEnd);

// Integer of a word: leading blanks, tabs and newlines skipped, optional '-',
// "0x" hexadecimal, leading '0' octal, else decimal, up to the first other
// character; 0 when no digits. Out-of-range values clamp to INT_MIN/INT_MAX.
int stoi(const char *str);

// 1 when the number stoi reads from str lies within the int range, else 0.
int stoi_fits(const char *str);

#endif
