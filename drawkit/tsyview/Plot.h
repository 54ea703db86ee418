// Public interface of the Plot widget: a Core widget that keeps and draws plot commands.
#ifndef TSYVIEW_PLOT_H
#define TSYVIEW_PLOT_H

#include <cstdio>

#include <X11/Intrinsic.h>

#include "PlotI.h"

// Resource names of the widget's own resources (the others are Xt's standard names).
#define XtNbatchGraphics "batchGraphics"
#define XtCBatchGraphics "BatchGraphics"
#define XtNplotWidth "plotWidth"
#define XtCPlotWidth "PlotWidth"
#define XtNplotHeight "plotHeight"
#define XtCPlotHeight "PlotHeight"
#define XtNhorizMargin "horizMargin"
#define XtNvertMargin "vertMargin"

extern WidgetClass plotWidgetClass;
typedef struct _PlotClassRec *PlotWidgetClass;
typedef struct _PlotRec *PlotWidget;

// Executes one record from the plot link and keeps it; command 0 clears the
// plot. The string of a t, C or F record is copied as exactly n bytes.
// Flushes the display. A null widget does nothing.
void Plot(PlotWidget w, const PlotCmd *cmd, const char *str, int n);

// Draws what the batch still holds unless a polygon is still arriving, and
// flushes the display (the link has nothing more pending). Null: nothing.
void PlotFlushPending(PlotWidget w);

// Frees every stored command, resets fill mode, overlay mode and colour and
// clears the window. A null widget does nothing.
void ClearPlot(PlotWidget w);

// Window pixel (x, y) to plot coordinates; (-1, -1) outside the widget.
// Does nothing when w, px or py is null.
void PlotTranslate(PlotWidget w, int x, int y, int *px, int *py);

// Sets the drawing colour back to the widget's foreground. Null: nothing.
void ResetPlotColor(PlotWidget w);

// Reads a plot file from fp onto the stored plot (erase commands ignored from
// now until ClearPlot) and redraws everything. The caller closes fp. A
// damaged file adds what comes before its fault.
void OverlayPlot(PlotWidget w, FILE *fp);

// Reads the plot file fp up to its end or its first fault (a failed read, a
// command cut short, a byte that is no plot command), appending to the
// store and drawing as it goes. Returns 0 when it was read whole, -1 at a
// fault; what came before it is kept. Null widget: nothing, 0.
int ReadPlot(FILE *fp, PlotWidget w);

// Writes the stored plot to fp as a plot file, the extended command set when
// extended is non-zero. Returns 0, or -1 after printing the reason on stderr
// (write error, unknown mode); the caller closes fp.
int DumpPlot(PlotWidget w, FILE *fp, int extended);

// Reason of the last failed DumpPlot with the system's error text ("" when
// the last dump succeeded); valid until the next dump. Null widget: "".
const char *DumpPlotError(PlotWidget w);

#endif
