// Fast conversion of decimal number text that gives exactly what the C
// library's strtof, strtod and strtol (base 10) give.
#ifndef TESSALY_NUMPARSE_H
#define TESSALY_NUMPARSE_H

// Drop-in replacements of strtof(text, end), strtod(text, end) and
// strtol(text, end, 10): the same value bit for bit, the same *end (end may
// be NULL) and the same errno, for any NUL-terminated text. Plain decimal
// spellings ("-12", "0.5", "3.25e-07") of normal values take std::from_chars,
// two to three times faster; everything else (leading blanks or '+', "inf",
// "nan", hexadecimal, results that overflow or fall below the normal range)
// is handed to the C library, which decides the value then. Numbers are read
// in the "C" locale's syntax, as the toolkit writes them. Cannot fail.
float numparse_strtof(const char *text, char **end);
double numparse_strtod(const char *text, char **end);
long numparse_strtol(const char *text, char **end);

// Whole-token readers of the characters begin .. end-1 (a token of a line,
// not NUL-terminated), taken as a C string of their own (a NUL byte ends
// it). A real number: true with *value when the string is not empty and
// strtof reads all of it (*value as strtof gives it). An integer: true with
// *value when strtol (base 10) reads all of the non-empty string without
// ERANGE and the number fits an int. Otherwise false and *value untouched.
// errno is not meaningful afterwards. Cannot fail.
bool numparse_float_token(const char *begin, const char *end, float *value);
bool numparse_int_token(const char *begin, const char *end, int *value);

// The fast path alone, for a reader that finds a token's end itself: reads
// the plain decimal number at begin (not past end) with std::from_chars and
// returns true with *value and *stop (just past the number) when that value
// is the one strtof gives for the characters begin .. stop-1. A token that
// is exactly those characters reads as *value then (numparse_float_token
// gives the same). False, with *value and *stop untouched, tells nothing:
// the caller reads the token the full way. Cannot fail.
bool numparse_plain_float(const char *begin, const char *end, float *value, const char **stop);
// The same for a double, the value the one strtod gives.
bool numparse_plain_double(const char *begin, const char *end, double *value, const char **stop);

#endif
