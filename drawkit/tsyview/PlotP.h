// Private (class and instance records) header of the Plot widget.
#ifndef TSYVIEW_PLOTP_H
#define TSYVIEW_PLOTP_H

#include <cstdio>

#include <X11/IntrinsicP.h>

#include "Plot.h"

class PlotEngine;
class PlotXCanvas;

typedef struct {
  int empty;  // placeholder: the class adds no class fields
} PlotClassPart;

typedef struct _PlotClassRec {
  CoreClassPart core_class;
  PlotClassPart plot_class;
} PlotClassRec;

extern PlotClassRec plotClassRec;

typedef struct {
  // resources
  Pixel foreground;         // drawing colour
  XFontStruct *font;        // label font
  String file;              // plot source file name, the widget's own copy (or null)
  int plot_width;           // requested width in pixels, also the default plot space
  int plot_height;          // requested height in pixels, also the default plot space
  Dimension horiz_margin;   // not used in drawing
  Dimension vert_margin;    // not used in drawing
  Boolean batch_graphics;   // collect runs of lines, points and polygon vertices
  // private state
  FILE *fp;                 // open plot source file, null when none
  GC eraseGC;               // shared GC in the background colour (not drawn with)
  GC drawGC;                // the widget's own GC for all drawing
  int quad_width;           // pixels of one space of the font
  PlotXCanvas *canvas;      // Xlib drawing target of the engine
  PlotEngine *engine;       // command store, transform, batch and drawing state
} PlotPart;

typedef struct _PlotRec {
  CorePart core;
  PlotPart plot;
} PlotRec;

#endif
