// Reading text inputs: lines of a bounded length, and input files that a run
// reads more than once kept in memory.
#ifndef TESSALY_TEXT_INPUT_H
#define TESSALY_TEXT_INPUT_H

#include <sys/types.h>

#include <cstddef>
#include <cstdio>

// The longest line of any text input, its newline not counted: 64 MiB. No
// format comes near it; a stream without line ends (a device of endless
// bytes) stops here instead of filling memory.
constexpr size_t TEXT_INPUT_MAX_LINE = size_t{1} << 26;

// Reads the next line of fp, newline included, or what is left of the file,
// into *buffer (grown with realloc as getline grows it; the caller frees it)
// and ends it with a NUL. Returns its length, or -1 at the end of the file
// (or after a read error) when nothing was read. A line longer than
// TEXT_INPUT_MAX_LINE is fatal, "%s: Error reading from file %s\nLine longer
// than 67108864 bytes" with who and filename (when it is NULL, the name the
// stream's file is open under); memory that cannot be had is fatal the same
// way with "Can't allocate memory for the line".
ssize_t text_input_getline(FILE *fp, char **buffer, size_t *capacity, const char *who,
                           const char *filename);

// One reusable line of a text input for a reader that takes its file line by
// line: the buffer text_input_getline grows, kept from line to line and freed
// with the object. A buffer grown past 1 MiB by one long line is given back
// before the next read. Errors as in text_input_getline.
class TextInputLine {
 public:
  TextInputLine() = default;
  TextInputLine(const TextInputLine &) = delete;
  TextInputLine &operator=(const TextInputLine &) = delete;
  ~TextInputLine();

  // Reads the next line of fp; its length, newline included, or 0 at the
  // end of the file (or after a read error), when text() is "".
  size_t read(FILE *fp, const char *who, const char *filename);
  // The line last read, ended by a NUL.
  const char *text() const { return length_ > 0 ? data_ : ""; }
  size_t length() const { return length_; }

 private:
  char *data_ = nullptr;
  size_t capacity_ = 0;
  size_t length_ = 0;
};

// The bytes that fp has read ahead from its file and not yet handed out,
// begin .. end-1, for a reader that takes whole lines straight out of them;
// false when there are none. Only where the configure step found the C
// library's stream type showing that window (TESSALY_STREAM_WINDOW, set
// for the library's own sources); elsewhere always false, and the reader
// takes its input through the C library. Cannot fail.
static inline bool text_input_window(FILE *fp, const char **begin, const char **end) {
#if defined(TESSALY_STREAM_WINDOW)
  *begin = fp->_IO_read_ptr;
  *end = fp->_IO_read_end;
  return *begin != nullptr && *begin < *end;
#else
  (void)fp, (void)begin, (void)end;
  return false;
#endif
}

// Hands the first n bytes of the window text_input_window gave (n at most
// its size) out of fp, as reading them would. Cannot fail.
static inline void text_input_take(FILE *fp, size_t n) {
#if defined(TESSALY_STREAM_WINDOW)
  fp->_IO_read_ptr += n;
#else
  (void)fp, (void)n;
#endif
}

// Opens the input file path for reading, as nn_fopen(path, "r", purpose)
// does. A file that is not a regular file (a pipe, a FIFO, a device) cannot
// be read twice: what is read of it is kept, and this and every later open of
// path read the kept copy, so that counting its lines and reading them see
// the same data. The file itself is opened once and read only as far as the
// streams over the copy are read, one line at a time beyond what is kept
// (its first line at once): a run that takes a few lines of an endless pipe
// reads no more of it than those lines and one read buffer. A path given text_input_keep reads that copy. The
// caller closes the stream with nn_fclose. Failures are fatal as nn_fopen's
// are, and a line too long as in text_input_getline.
FILE *text_input_open(const char *path, const char *purpose);

// The number of newline characters in fp from where it is to its end, or
// most when there are at least that many and most is above 0 (the lines
// after them are not read); fp is then rewound. Fails only as reading a kept
// copy does.
int text_input_count_lines(FILE *fp, int most);

// Keeps size bytes of text as the content of path for the rest of the run:
// text_input_open(path) then reads this copy, never the file, which another
// run may have replaced since this run wrote it. A stream still open over an
// earlier copy of path must be closed first. Cannot fail but for memory.
void text_input_keep(const char *path, const char *text, size_t size);

#endif
