// Plot file stream: the byte encoding of plot commands (command letter, 16-bit
// integers low byte first on every host, NUL-terminated strings), read and
// written by the client library, the viewer and the test tools.
#ifndef TESSALY_PLOTFILE_H
#define TESSALY_PLOTFILE_H

#include <cstdio>

#include "PlotI.h"

// Longest string operand, in bytes before its terminator.
constexpr int PLOT_STRING_MAX = 1023;

// Reading. Every read failure is fatal: the message goes to the read-error
// routine, which does not return.

// Routine that reports a fatal read error and ends the program.
typedef void (*PlotReadErrorHandler)(const char *message);

// Installs handler for fatal read errors; null restores the default, which
// prints "Error: %s\n" on standard error and exits with status 1. Should the
// handler return, the program exits with status 1.
void SetPlotReadErrorHandler(PlotReadErrorHandler handler);

// Next command byte as a signed char value; 0 at end of file. Fatal
// "plot read command: I/O Error" on a read error.
int GetCommand(FILE *fp);

// Signed 16-bit operand, low byte first. Fatal "plot command read: premature
// EOF" or "plot command read: I/O error".
int GetShort(FILE *fp);

// String operand up to a NUL or newline byte: returns a heap copy without the
// terminator (release with free) and stores its byte count in *length. Fatal
// "plot command read: string too long" beyond PLOT_STRING_MAX bytes, premature
// EOF or I/O error as GetShort.
char *GetString(FILE *fp, int *length);

// Entry of table whose keyword equals word without regard to (ASCII) case, or
// null for an unknown or null word. Cannot fail.
const KeyTabEnt *FindKeywordEntry(const char *word, KeyTab table);

// Heap copy (release with free) of the keyword of the first entry of table
// with value, or null when there is none or memory runs out.
char *FindKeywordName(KeyTab table, int value);

// Reads one command into *pc (zeroed first): the command byte and its operands;
// for 't', 'C', 'F' *text receives the string as a heap copy (release with free;
// text may be null to drop it), the length field its byte count and a colour
// PLOT_PIXEL_UNSET; for 'f' and 'G' the mode is the word's value in
// LineModeKeyTab or FillModeKeyTab, 0 for an unknown word. Other bytes read no
// operands. Returns the command byte, 0 at the end of the plot (end of file or
// a 0 byte). Never returns on a read error.
int ReadPlotCommand(FILE *fp, PlotCmd *pc, char **text);

// ReadPlotCommand for readers that go on after a bad file: a read failure
// sets *error to its message (static text; null when the command was read
// whole) instead of ending the program, and no string is handed out. Returns
// the command byte, 0 at the end of the plot.
int TryReadPlotCommand(FILE *fp, PlotCmd *pc, char **text, const char **error);

// Whether c is the byte of a plot-file command (the standard and extended
// sets and the font command). Cannot fail.
bool IsPlotCommand(int c);

// TryReadPlotCommand that also takes a byte that is no plot command where a
// command starts as a fault ("byte 0x%02x is no plot command"). Returns null
// with *command the command byte (0 at the end of the plot), or the fault's
// message (static text, overwritten by the next call), and then no string
// is handed out.
const char *ReadPlotCommandOrFault(FILE *fp, PlotCmd *pc, char **text, int *command);

// Writing. Each returns 0, or -1 on a failed write (errno tells why).

int PutChar(FILE *fp, int c);             // one byte
int PutShort(FILE *fp, int v);            // low byte of v, then the next byte
// text up to its first NUL (at most PLOT_STRING_MAX bytes, each newline as a
// blank, so that a reader takes it back whole), then a NUL; null is empty.
int PutString(FILE *fp, const char *text);

// Writes one command as the plot file holds it; extended 0 writes the standard
// set (no 'C', 'G', 'P', 'E'). 'F', PLOT_END and bytes that are not commands
// are never written. text is the string of 't' and 'C'. Returns 1 when written,
// 0 when left out, -1 on failure after printing on standard error either
// "PlotWidget: DumpPlotFile: unknown line mode (%d)" (or fill mode) or the
// failing writer's reason, such as "PlotWidget: PutChar: Write Error", with
// the system's error text.
int WritePlotCommand(FILE *fp, const PlotCmd *pc, const char *text, int extended);

// Ends a dump: flushes fp and checks its error state. Returns 0, or -1 after
// printing "PlotWidget: DumpPlotFile: Write Error: " and the system's error
// text. The caller still closes fp and must check that too.
int FinishPlotDump(FILE *fp);

#endif
