// Plot link writer: starts the viewer on a private UNIX-domain socket and
// sends it command records, pointer requests, the title and the close.
#ifndef TESSALY_PLOTLINK_H
#define TESSALY_PLOTLINK_H

#include <sys/time.h>
#include <sys/types.h>

#include <cstddef>

#include "PlotI.h"

// None of these functions stops the program: each reports failure through its
// result and a message on standard error. There is at most one link per process.

// Creates the socket, starts "tsyview -linkname <path> <argv...>" through the
// command search path and waits for it to connect (30 s unless changed by
// PlotSetLinkWait); a viewer that ends before connecting ends the wait at once.
// Only a connection of the user from the process started, or from one up to
// eight generations below it (the viewer of a wrapper script that does not
// exec it), is taken; any other is refused ("PlotOpen: refused connection
// from process N") and the wait goes on. argv is a null-terminated list of
// extra tokens, may be null; the caller keeps it. Returns 0 when the viewer
// has connected, else -1; then the process started, when it still runs, and
// every process below it are ended (SIGTERM), so that no window of a viewer
// without its plot stays behind.
// Either way the socket file is removed once the wait has ended, and at exit
// or on an interrupt during the wait. A viewer that cannot be run, or that
// ends before it has connected, is not reported here: PlotStartFailure
// says why, for the caller's message.
int PlotOpen(const char *const *argv);

// Why the last PlotOpen could not start the viewer: the viewer is not on
// the command search path, cannot be run, was killed, or exited before
// connecting (with no display: DISPLAY unset, or the display it names
// refused it). "" when the last open started it or failed for another
// reason (reported by PlotOpen). Valid until the next PlotOpen.
const char *PlotStartFailure();

// Sends one record and, for 't', 'C', 'F' and PLOT_TITLE, text as its string chunk (null
// text is length 0; the record's length field is sent as the text's length and
// its string address slot as 0). Returns 0, or -1 when pc is null, the link is
// not open or broken, the text is longer than PLOT_CHUNK_MAX (nothing sent,
// link usable) or the write fails (link marked broken). A write the viewer
// takes nothing of for the link wait (30 s; a stopped or hung viewer) fails
// too: "Plot: link write timed out: the viewer tsyview (process N) took no
// data for 30 seconds". The same holds for every write of the link.
int Plot(const PlotCmd *pc, const char *text);

// Sends PLOT_CLOSE (terminate 0) or PLOT_CLOSE_EXIT, waits for the viewer's
// echo (none when the link is broken: nothing could be sent) and closes the
// link. Does nothing when the link is not open.
void PlotClose(int terminate);

// Asks for the next click: returns 1 with the click's plot coordinates,
// button and modifier state stored in the non-null pointers, 0 when no reply
// came within timeout (null: no limit; link still usable), -1 on failure.
int PlotPointerWait(int *x_ret, int *y_ret, int *but_ret, int *mod_ret, struct timeval *timeout);

// As PlotPointerWait for the pointer's position now (no button).
int PlotPointerRead(int *x_ret, int *y_ret, int *mod_ret, struct timeval *timeout);

// Sets the viewer's window title (null is empty). Returns 0 or -1 as Plot.
int PlotSetTitle(const char *title);

// Heap copy of str (release with free), or null for null str or no memory.
char *newstr(const char *str);

// A stream socket may take or give fewer bytes per call; these two complete
// the transfer, going on after signals. Both ends of the link use them; they
// print nothing.

// Sends n bytes on fd without raising SIGPIPE. Returns 0, -1 on error (errno
// set) or -2 when the peer takes nothing more.
int PlotSendFull(int fd, const void *data, size_t n);

// Reads n bytes from fd. Returns the bytes read (fewer only at end of file) or
// -1 on error (errno set).
ssize_t PlotReadFull(int fd, void *data, size_t n);

// Sets the limit, in milliseconds, of the wait for the viewer's connection,
// of each write and of each wait for its close echo (30000 by default). Used
// by tests.
void PlotSetLinkWait(int milliseconds);

#endif
