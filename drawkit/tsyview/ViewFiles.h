// The plot files of the viewer's file mode: which of them can be shown, and
// what is wrong with the others. Needs no X.
#ifndef TSYVIEW_VIEWFILES_H
#define TSYVIEW_VIEWFILES_H

#include <string>
#include <vector>

// What reading a plot file through found.
enum PlotFileState {
  PLOT_FILE_GOOD,        // read whole
  PLOT_FILE_DAMAGED,     // ends inside a command (or cannot be read further): shown up to there
  PLOT_FILE_NOT_A_PLOT,  // a byte that is no plot command, or no complete plot command
  PLOT_FILE_UNOPENABLE,  // cannot be opened for reading
};

// Reads the file at path through (nothing is kept) and tells what it holds.
// A pipe is neither opened nor read (that would use it up) and counts as
// good; a socket cannot be opened.
// *message gets what the user is told, naming the file as name: empty for
// a good file. Cannot fail.
PlotFileState CheckPlotFile(const char *path, const char *name, std::string *message);

// Whether a file in that state can be shown.
inline bool PlotFileShowable(PlotFileState state) {
  return state == PLOT_FILE_GOOD || state == PLOT_FILE_DAMAGED;
}

// The first of files[from], files[from + step], ... (within nfiles) that
// can be shown, or -1. A message for each file passed over, and for the
// damaged file found, is appended to *messages. The file stdinCopy (may be
// null) is named "standard input" in them. Cannot fail.
int NextShowableFile(char *const *files, int nfiles, int from, int step, const char *stdinCopy,
                     std::vector<std::string> *messages);

#endif
