// Program state of the viewer, shared by its main, link and menu modules.
#ifndef TSYVIEW_XPANE_H
#define TSYVIEW_XPANE_H

#include <X11/Intrinsic.h>

extern XtAppContext AppContext;   // the application context of the event loop
extern Widget top;                // the top-level shell
extern Widget plotWidget;         // the Plot widget
extern Widget titleWidget;        // the title label above the plot
extern char *ProgName;            // program name for messages
extern char **PlotFiles;          // [NumPlotFiles + 1] plot file names of file mode, null-ended
extern int NumPlotFiles;          // number of plot files
extern int CurPlotFile;           // index of the plot file shown, from 0
extern char *TempFileName;        // temporary copy of standard input, null when none
extern Boolean OverlayPlotMode;   // n and p lay files over the plot
extern char *LinkName;            // socket path given with -linkname
extern Boolean LinkMode;          // started by a plot program
extern int LinkSocket;            // connected link socket, -1 once the link has ended
extern XtInputId LinkId;          // the toolkit's registration of the socket
extern int LinkWaitTimestamp;     // timestamp of an armed click request, 0 when none

// Heap copy of text (release with free); null for null text or no memory.
char *NewString(const char *text);

// Removes the temporary copy of standard input, if any. Cannot fail.
void RemoveTempFile();

#endif
