// Saving and printing helpers of the viewer that need no X: the proposed save
// name and the print pipeline plot2ps | lpr.
#ifndef TSYVIEW_VIEWOUTPUT_H
#define TSYVIEW_VIEWOUTPUT_H

#include <string>

// File name proposed in the save dialog for a plot titled title: the title cut
// at the first '.', blank, tab or newline, then ".plot"; "unnamed.plot" when
// title is null or empty. Cannot fail.
std::string ProposeSaveName(const char *title);

// Reaps finished children from now on (SIGCHLD handler), so no print job is
// left as a zombie. Cannot fail.
void InstallChildReaper();

// Starts the print job of the plot file tmpfile and returns at once: a
// detached child in its own process group runs plot2ps (stdin the file)
// piped into lpr, with pprinter ("-P<name>") as lpr's one argument when not
// empty, without a shell; it removes tmpfile when both have finished.
// When the job fails, the child writes one line saying why to report_fd
// before it ends ("can't run lpr: No such file or directory", "lpr exited
// with status 1", "plot2ps was killed by signal 13"); nothing when the job
// succeeds. report_fd (-1: no report) is the write end of a pipe that the
// caller closes after the call, so that the read end sees the end of the
// report when the child has ended. Returns the child's process id, or -1
// after printing "<prog>: fork failed".
int StartPrintJob(const char *prog, const char *tmpfile, const char *pprinter, int report_fd);

#endif
