// Where an input file stands: line numbers of a stream, and the file a
// program is reading, which its fatal errors name.
#ifndef TESSALY_READ_PLACE_H
#define TESSALY_READ_PLACE_H

#include <cstdio>

// The number of the line of fp that holds the byte at offset (1 for the
// first line), counted by reading fp from its start; fp's position is put
// back. 0 when fp cannot seek or offset is negative. Cannot fail.
long read_place_line_of(FILE *fp, long offset);

// The number of the line on which a reader of fp stopped: the line of the
// last byte read (1 when nothing was read yet); 0 when fp cannot tell its
// position. Cannot fail.
long read_place_stop_line(FILE *fp);

// "in NAME, line N", or "in NAME" when line is 0 or less. The text lives in
// module storage until the next call.
const char *read_place_text(const char *name, long line);

// Marks fp, opened under name, as the file being read until
// read_place_leave: a fatal error raised meanwhile (and a format error of
// the parameter-file reader) is followed by the line "in NAME, line N" with
// the line at which reading stopped. name is copied. Cannot fail.
void read_place_enter(FILE *fp, const char *name);
// The name of the marked file, or "" when no file is marked. Cannot fail.
const char *read_place_name(void);
// Ends the mark of read_place_enter (nothing when none is set).
void read_place_leave(void);

// The location line of the marked file, or "" when no file is marked. The
// text lives in module storage until the next call. Used by the error
// module.
const char *read_place_current(void);

#endif
