// The viewer's end of the plot link: connecting, reading records and replying.
#ifndef TSYVIEW_VIEWLINK_H
#define TSYVIEW_VIEWLINK_H

#include <X11/Intrinsic.h>

// Connects to the socket at path and registers it as an input source of the
// application context. Never returns on failure: prints the message and
// exits with status 1 (a path too long for a socket address is refused the
// same way, as "File name too long").
void LinkConnect(XtAppContext app, const char *path);

// Input callback: reads one record (and its string) from the link and acts on
// it; ends the link on end of file or a read error, never the viewer.
void LinkInput(XtPointer client_data, int *fd, XtInputId *id);

// Sends the click reply for a button press in the plot when one is armed.
// A failed write is reported and leaves the link open.
void DoButton(Widget w, XtPointer client_data, XEvent *event);

#endif
