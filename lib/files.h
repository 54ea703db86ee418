// Opening files that stops the program on failure, closing that warns.
#ifndef TESSALY_FILES_H
#define TESSALY_FILES_H

#include <cstdio>

// fopen(fname, type); never returns NULL: a failure (a directory counts as
// one) is fatal "nn_fopen: Can't open file %s %s.\n" with for_message, a
// purpose text beginning with "for". The caller closes it with nn_fclose,
// which also frees the 64 KiB buffer that a stream opened for reading (type
// "r" without '+') gets to read the file in large blocks.
FILE *nn_fopen(const char *fname, const char *type, const char *for_message);

// fclose(ptr); a failing close, or an earlier write error on the stream, is
// a warning naming the file and purpose, and the program goes on.
void nn_fclose(FILE *ptr, const char *filename, const char *for_message);

// Flushes a written stream and returns -1 when the flush or any earlier write
// on it failed, else 0. Writes are buffered, so a full disk shows only here:
// writers call it before reporting a block as written. Cannot fail otherwise.
int nn_fwrite_status(FILE *ptr);

#endif
