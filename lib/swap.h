// Exchange of two values that reports whether anything changed.
#ifndef TESSALY_SWAP_H
#define TESSALY_SWAP_H

// 0 when *a == *b (nothing done), else 1 after exchanging the values.
// Cannot fail.
int swap_int(int *a, int *b);
int swap_float(float *a, float *b);
int swap_char(char *a, char *b);

// 0 when the two strings are equal in text (nothing done), else 1 after
// exchanging the pointers. Two NULLs count as equal, NULL and a text as
// different. The strings themselves are never copied or freed.
int swap_string(char **a, char **b);

#endif
