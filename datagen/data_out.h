// Data lines of the generators on standard output: numbers formatted
// straight into a block buffer, one write per block.
#ifndef TESSALY_DATA_OUT_H
#define TESSALY_DATA_OUT_H

// The most bytes that one line may take.
constexpr int kDataOutLine = 128;

// Writes value as printf's "%d" would at p; returns the end. At most 11
// bytes. Cannot fail.
char *data_out_int(char *p, int value);

// Writes value as printf's "%.3g" would at p (the same digits, rounding,
// exponent and "inf"/"nan" spellings); returns the end. At most 12 bytes.
// Cannot fail.
char *data_out_g3(char *p, double value);

// Names the program for the write error message: "<program>: error
// writing to standard output".
void data_out_start(const char *program);

// Where the next line goes: room for kDataOutLine bytes in the buffer,
// which is written out first when it has less room left. A failed write is
// fatal (fatal_error).
char *data_out_line(void);

// Ends the line that data_out_line gave at end. Cannot fail.
void data_out_end_line(char *end);

// Writes what is left in the buffer. A failed write is fatal.
void data_out_finish(void);

#endif
