// Hardcopy recorder: while recording is on, every primitive is mirrored in
// plot-file form into a temporary file, which can be saved as a plot file or
// printed.
#ifndef TESSALY_G_HARDCOPY_H
#define TESSALY_G_HARDCOPY_H

// Non-zero starts a fresh recording in a new temporary file (in /usr/tmp when
// that is a usable directory, else /var/tmp, else /tmp) whose first command is
// the space of the current viewport; an earlier temporary file is removed.
// 0 stops recording and removes the temporary file; what was not saved is
// lost. The temporary file never outlives the program: it is also removed at
// exit and on every signal that ends the program. Never returns when
// the temporary file cannot be created.
void ghardcopy(int flag);

// Appends the trailer (move 0 0, move 0 0, line mode "solid") and copies the
// whole recording so far to name, or for a null name to the first
// "frame%d.plot" that does not exist (the number goes on counting across
// calls). The copy goes through the shared replacement (outfile.h): it is
// made in a temporary file beside name and renamed over it once complete and
// on the disk, keeping an old file's mode and owner and writing through a
// symbolic link, so a failed save leaves no partial file and an old file
// under that name as it was. Prints "Created file %s\n" on standard output
// when verbose. Recording continues in the same file, so later saves hold
// everything since ghardcopy(1). Returns the target name, owned by the
// recorder and overwritten by the next call. Never returns (graphics ended
// first) when recording is off, the temporary file cannot be written, or the
// copy fails ("gsave: can't copy to file %s: <reason>", with "can't create a
// file in folder %s: " before the reason when the folder is the cause).
const char *gsave(const char *name, int verbose);

// Checks at the start of a run, before any data is read or anything drawn,
// that a later gsave(name, ...) may write name (outfile_check's rules: links
// and files planted in shared folders, the user's rights, attributes,
// descriptor names). Never returns when it may not, with gsave's message;
// nothing is written. A null name is the frame name gsave picks: nothing to
// check.
void gsave_check(const char *name);

// Saves silently to the next free frame name and runs "dkimprnt <name>"
// (found through the command search path, no shell) and waits for it; with
// verbose prints "Plotting file %s on the Imagen . . . ." before and
// " . . . done!\n" after. Never returns when dkimprnt cannot be started.
void gimagen(int verbose);

// Command writers: each appends one plot-file command to the recording while
// recording is on and does nothing otherwise. Cannot fail (a failed write of
// the buffer is reported by the next gsave).
void hc_space(int x0, int y0, int x1, int y1);  // 's'
void hc_move(int xi, int yi);                   // 'm'
void hc_cont(int xi, int yi);                   // 'n'
void hc_point(int xi, int yi);                  // 'p'
void hc_circle(int xi, int yi, int ri);         // 'c'
void hc_erase(void);                            // 'e'
void hc_texture(int mode);                      // 'f' and the word of line type mode (clamped to 0..4)
void hc_label(const char *s);                   // 't' and the text
void hc_color(const char *s);                   // 'C' and the colour name
void hc_font(const char *s);                    // 'F' and the font name
void hc_fill(int mode);                         // 'G' "opaque" when mode > 0, else "transparent"
void hc_poly(int count);                        // 'P' count
void hc_polydraw(void);                         // 'E'
void hc_blob(int npoints, const int *xarray, const int *yarray);  // 'P', one 'p' per vertex, 'E'

// A string operand: the bytes of s (null is empty) and a NUL. A newline is
// written as a blank, since a reader would end the string there, and the text
// is cut at the longest string a reader takes.
void hc_putstring(const char *s);

// Same as ghardcopy(1).
void hc_reset(void);

// Path of the temporary recording file, "" when there is none. The recorder
// owns the text.
const char *hc_tempname(void);

#endif
