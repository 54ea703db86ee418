// Opening files that stops the program on failure, closing that warns, and
// output files that replace an old file only once they are complete.
#ifndef TESSALY_FILES_H
#define TESSALY_FILES_H

#include <cstdio>

// fopen(fname, type); never returns NULL: a failure (a directory counts as
// one) is fatal "nn_fopen: Can't open file %s %s: <reason>.\n" with
// for_message, a purpose text beginning with "for". A file opened for
// appending (type "a") is written in whole lines: each write to the file
// holds complete lines only and the file is open in append mode, so runs
// appending to it at once leave every line whole (their lines may
// alternate). The caller closes it with nn_fclose, which also frees the 64
// KiB buffer that a stream opened for reading (type "r" without '+') gets to
// read the file in large blocks. A file opened for appending is opened by
// outfile_open_append's rules (links, descriptors and files planted in
// sticky folders), a refusal naming its reason; an append that fails leaves
// the file ending in a whole line.
FILE *nn_fopen(const char *fname, const char *type, const char *for_message);

// fclose(ptr); a failing close, or an earlier write error on the stream, is
// a warning naming the file and purpose, and the program goes on.
void nn_fclose(FILE *ptr, const char *filename, const char *for_message);

// Flushes a written stream and returns -1 when the flush or any earlier write
// on it failed, else 0. Writes are buffered, so a full disk shows only here:
// writers call it before reporting a block as written. On a stream from
// nn_replace_open a failure is fatal instead, with nn_fwrite_check's message
// naming the file and the system's reason. Cannot fail otherwise.
int nn_fwrite_status(FILE *ptr);

// Opens fname for writing as the replacement of whatever file is there,
// through the shared replacement (outfile.h): the text goes to a temporary
// file beside fname, which nn_replace_close syncs to the disk and renames
// over fname once it is complete, so until then, and after any failure,
// fname keeps its old content, and of several runs writing fname at once the
// last to finish leaves its whole file. The new file keeps the old one's
// permission bits, access list and extended attributes and, where the
// process may, its owner and group (a group not kept gets no more than
// others had); a symbolic link is written through to its target (created
// when missing) and stays a link, except that a link in a sticky,
// world-writable folder is followed only when it belongs to the user or the
// folder's owner; a name of one of the process's descriptors (/dev/stdout)
// is written through it, and a name that is no regular file (/dev/null, a
// FIFO) directly. The temporary file is removed at every exit that does not
// close it (a fatal error included) and on every signal that ends the
// program. Never returns NULL: a failure is fatal "nn_fopen: Can't open file
// %s %s: <reason>.\n" naming fname (a file the process may not write, or
// may not replace in a sticky folder, or whose attributes cannot be copied,
// is refused so, before any work), or "...: can't create a file in folder
// %s: <reason>.\n" when the folder is the cause. At most 16 such files are
// open at once.
FILE *nn_replace_open(const char *fname, const char *for_message);

// Checks at the start of a run, before any data is read, that fname may be
// written later, by nn_replace_open (append 0) or by nn_fopen for
// appending (append 1): outfile_check's rules. A refusal is fatal with the
// text the open would give; returns otherwise.
void nn_output_check(const char *fname, const char *for_message, int append);

// Flushes, checks and closes a stream from nn_replace_open and puts the file
// in place under fname. Any failure is fatal "nn_fwrite: Can't write file %s
// %s: <reason>.\n" (or "nn_fclose: Can't replace file ...") naming fname;
// the temporary file is removed and the old file stays as it was. A stream
// written otherwise (an error file opened with nn_fopen for appending) is
// flushed, checked and closed the same way.
void nn_replace_close(FILE *ptr, const char *fname, const char *for_message);

// Fatal "nn_fwrite: Can't write file %s %s: <reason>.\n" when a write on ptr
// has failed so far; returns otherwise. Writes are buffered, so it finds a
// failure once a buffer has been written out; writers call it after each
// record or block to stop early instead of computing on for a lost file.
void nn_fwrite_check(FILE *ptr, const char *fname, const char *for_message);

#endif
