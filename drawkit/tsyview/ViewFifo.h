// Plot files that are FIFOs or pipes, read from the event loop as their data
// arrives, and saves onto a FIFO, written as its reader takes the data: the
// viewer never waits on another process, and its window answers every key
// meanwhile.
#ifndef TSYVIEW_VIEWFIFO_H
#define TSYVIEW_VIEWFIFO_H

#include <string>
#include <vector>

// Whether path names a FIFO or a pipe. Cannot fail (false when it cannot
// be looked at).
bool FifoIs(const char *path);

// Shows the first of PlotFiles[from], [from + step], ... that can be shown,
// as n and p do, passing over the others with their messages (told: the
// messages of this search said already). A FIFO is opened without waiting
// and read as its data arrives: the search goes on when its writer has
// closed it, and the message line says what it waits for meanwhile. A FIFO
// read before is shown from its copy, unless a writer has opened it since.
// When no file is left and none has been shown since the start, the
// viewer ends with status 1; else the bell rings and the plot shown stays.
void FifoShowFrom(int from, int step, const std::vector<std::string> &told = {});

// The file that n and p step from: the FIFO whose plot the viewer waits to
// show, else CurPlotFile.
int FifoPosition();

// Saves the plot bytes onto the FIFO of outfile handle (descriptor fd, file
// name name) as its reader takes them, with the progress in the message
// line; the handle is committed when all is written. Cannot fail (a failed
// write is told).
void FifoSave(int handle, int fd, const char *name, std::string bytes);

// Ends a save onto a FIFO that is still being written, saying on standard
// error and in the message line how much was written. Nothing when none is.
void FifoStopSave();

#endif
