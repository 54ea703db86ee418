// The Plot widget: owns a PlotEngine and draws it with Xlib.
#include "PlotP.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <X11/Xatom.h>
#include <X11/StringDefs.h>

#include "PlotEngine.h"

// Xlib drawing target of the engine. Drawing before the window exists is
// dropped: the first expose replays everything anyway.
class PlotXCanvas : public PlotCanvas {
 public:
  // Only the widget is held; its GC and font are read from the widget record on each call, so
  // Initialize must build the GC before the canvas draws.
  explicit PlotXCanvas(Widget w) : w_(w) {}

  void ClearWindow() override {
    if (XtIsRealized(w_)) XClearWindow(XtDisplay(w_), XtWindow(w_));
  }
  // Not gated on realization: the GC exists from Initialize, and the colour must hold for drawing
  // after the window appears.
  void SetColor(unsigned long pixel) override {
    XSetForeground(XtDisplay(w_), Gc(), pixel);
  }
  void DrawLine(int x0, int y0, int x1, int y1) override {
    if (XtIsRealized(w_)) XDrawLine(XtDisplay(w_), XtWindow(w_), Gc(), x0, y0, x1, y1);
  }
  void DrawPoint(int x, int y) override {
    if (XtIsRealized(w_)) XDrawPoint(XtDisplay(w_), XtWindow(w_), Gc(), x, y);
  }
  void DrawLines(const PlotPoint *pts, int n) override {
    if (XtIsRealized(w_))
      XDrawLines(XtDisplay(w_), XtWindow(w_), Gc(), Copy(pts, n), n, CoordModeOrigin);
  }
  void DrawPoints(const PlotPoint *pts, int n) override {
    if (XtIsRealized(w_))
      XDrawPoints(XtDisplay(w_), XtWindow(w_), Gc(), Copy(pts, n), n, CoordModeOrigin);
  }
  void FillPolygon(const PlotPoint *pts, int n) override {
    if (XtIsRealized(w_))
      XFillPolygon(XtDisplay(w_), XtWindow(w_), Gc(), Copy(pts, n), n, Complex, CoordModeOrigin);
  }
  void DrawArc(int x, int y, int width, int height, int angle1, int angle2) override {
    if (XtIsRealized(w_))
      XDrawArc(XtDisplay(w_), XtWindow(w_), Gc(), x, y, static_cast<unsigned>(width),
               static_cast<unsigned>(height), angle1, angle2);
  }
  void DrawString(int x, int y, const char *text, int n, bool opaque) override {
    if (!XtIsRealized(w_) || n <= 0) return;
    if (opaque)
      XDrawImageString(XtDisplay(w_), XtWindow(w_), Gc(), x, y, text, n);
    else
      XDrawString(XtDisplay(w_), XtWindow(w_), Gc(), x, y, text, n);
  }
  // Zero with no font, so text measured then takes no room.
  int TextWidth(const char *text, int n) override {
    XFontStruct *font = reinterpret_cast<PlotWidget>(w_)->plot.font;
    return font != nullptr ? XTextWidth(font, text, n) : 0;
  }
  // Allocated in the screen's default colormap; the pixel returned is the one the server gave
  // (screen), which may differ from the exact value.
  bool AllocColor(const char *name, unsigned long *pixel) override {
    XColor screen, exact;
    Screen *scr = XtScreen(w_);
    if (!XAllocNamedColor(XtDisplay(w_), DefaultColormapOfScreen(scr), name, &screen, &exact))
      return false;
    *pixel = screen.pixel;
    return true;
  }
  void Flush() override { XFlush(XtDisplay(w_)); }
  void Warning(const char *msg) override {
    XtAppWarning(XtWidgetToApplicationContext(w_), const_cast<char *>(msg));
  }
  [[noreturn]] void Fatal(const char *msg) override {
    XtAppError(XtWidgetToApplicationContext(w_), const_cast<char *>(msg));
    // XtAppError is expected not to return; the exit keeps the [[noreturn]] promise if a handler
    // does.
    std::exit(1);  // the error handler does not return; make sure of it
  }

 private:
  GC Gc() const { return reinterpret_cast<PlotWidget>(w_)->plot.drawGC; }
  // The engine's points have XPoint's layout but are a type of their own.
  XPoint *Copy(const PlotPoint *pts, int n) {
    // The buffer only grows; the pointer returned is valid until the next Copy, which is enough
    // because each Xlib call uses it at once.
    if (xpts_.size() < static_cast<size_t>(n)) xpts_.resize(n);
    for (int i = 0; i < n; i++) xpts_[i] = XPoint{pts[i].x, pts[i].y};
    return xpts_.data();
  }

  Widget w_;
  std::vector<XPoint> xpts_;  // reused conversion buffer
};

namespace {

void Initialize(Widget request, Widget new_w, ArgList args, Cardinal *num_args);
void Realize(Widget w, XtValueMask *mask, XSetWindowAttributes *attrs);
void Destroy(Widget w);
void Resize(Widget w);
void Redisplay(Widget w, XEvent *event, Region region);
Boolean SetValues(Widget current, Widget request, Widget new_w, ArgList args, Cardinal *num_args);
XtGeometryResult QueryGeometry(Widget w, XtWidgetGeometry *proposed, XtWidgetGeometry *answer);

#define OFFSET(field) XtOffsetOf(PlotRec, plot.field)
// Xt resource fields take non-const char pointers, so names and defaults sit in writable arrays
// rather than string literals.
char kBatchGraphics[] = XtNbatchGraphics, kBatchGraphicsClass[] = XtCBatchGraphics;
char kPlotWidth[] = XtNplotWidth, kPlotWidthClass[] = XtCPlotWidth;
char kPlotHeight[] = XtNplotHeight, kPlotHeightClass[] = XtCPlotHeight;
char kHorizMargin[] = XtNhorizMargin, kVertMargin[] = XtNvertMargin;
char kTrue[] = "True", kDefaultForeground[] = "XtDefaultForeground",
     kDefaultFont[] = "XtDefaultFont";

// Defaults: batch graphics on, a plot area of 1023 by 780, margins of 4, the foreground and font
// from Xt's defaults and no source file.
XtResource resources[] = {
    {kBatchGraphics, kBatchGraphicsClass, const_cast<char *>(XtRBoolean), sizeof(Boolean),
     OFFSET(batch_graphics), const_cast<char *>(XtRString), kTrue},
    {const_cast<char *>(XtNforeground), const_cast<char *>(XtCForeground),
     const_cast<char *>(XtRPixel), sizeof(Pixel), OFFSET(foreground),
     const_cast<char *>(XtRString), kDefaultForeground},
    {const_cast<char *>(XtNfont), const_cast<char *>(XtCFont), const_cast<char *>(XtRFontStruct),
     sizeof(XFontStruct *), OFFSET(font), const_cast<char *>(XtRString), kDefaultFont},
    {const_cast<char *>(XtNfile), const_cast<char *>(XtCFile), const_cast<char *>(XtRString),
     sizeof(String), OFFSET(file), const_cast<char *>(XtRString), nullptr},
    {kPlotWidth, kPlotWidthClass, const_cast<char *>(XtRInt), sizeof(int), OFFSET(plot_width),
     const_cast<char *>(XtRImmediate), reinterpret_cast<XtPointer>(1023)},
    {kPlotHeight, kPlotHeightClass, const_cast<char *>(XtRInt), sizeof(int), OFFSET(plot_height),
     const_cast<char *>(XtRImmediate), reinterpret_cast<XtPointer>(780)},
    {kHorizMargin, const_cast<char *>(XtCMargin), const_cast<char *>(XtRDimension),
     sizeof(Dimension), OFFSET(horiz_margin), const_cast<char *>(XtRImmediate),
     reinterpret_cast<XtPointer>(4)},
    {kVertMargin, const_cast<char *>(XtCMargin), const_cast<char *>(XtRDimension),
     sizeof(Dimension), OFFSET(vert_margin), const_cast<char *>(XtRImmediate),
     reinterpret_cast<XtPointer>(4)},
};
#undef OFFSET

char kClassName[] = "Plot";

}  // namespace

// Exposure compression by series hands Redisplay one call per series of expose events, so a replay
// is not repeated per rectangle; visible_interest keeps core.visible current for Redisplay.
PlotClassRec plotClassRec = {
    {
        /* superclass */ reinterpret_cast<WidgetClass>(&widgetClassRec),
        /* class_name */ kClassName,
        /* widget_size */ sizeof(PlotRec),
        /* class_initialize */ nullptr,
        /* class_part_initialize */ nullptr,
        /* class_inited */ False,
        /* initialize */ Initialize,
        /* initialize_hook */ nullptr,
        /* realize */ Realize,
        /* actions */ nullptr,
        /* num_actions */ 0,
        /* resources */ resources,
        /* num_resources */ XtNumber(resources),
        /* xrm_class */ NULLQUARK,
        /* compress_motion */ True,
        /* compress_exposure */ XtExposeCompressSeries,
        /* compress_enterleave */ True,
        /* visible_interest */ True,
        /* destroy */ Destroy,
        /* resize */ Resize,
        /* expose */ Redisplay,
        /* set_values */ SetValues,
        /* set_values_hook */ nullptr,
        /* set_values_almost */ XtInheritSetValuesAlmost,
        /* get_values_hook */ nullptr,
        /* accept_focus */ nullptr,
        /* version */ XtVersion,
        /* callback_private */ nullptr,
        /* tm_table */ nullptr,
        /* query_geometry */ QueryGeometry,
        /* display_accelerator */ XtInheritDisplayAccelerator,
        /* extension */ nullptr,
    },
    {
        /* empty */ 0,
    },
};

WidgetClass plotWidgetClass = reinterpret_cast<WidgetClass>(&plotClassRec);

namespace {

PlotWidget Self(Widget w) { return reinterpret_cast<PlotWidget>(w); }

// Keeps a size within 1..32767 before it is stored as a Dimension: a plot_width of 0 gives 1,
// 40000 gives 32767.
int ClampDim(int v) { return v < 1 ? 1 : (v > 32767 ? 32767 : v); }

// The quad width comes from the font's QUAD_WIDTH property, else from the width of one space; with
// no font or a zero width it stays 0 with a warning.
void InitFontInfo(PlotWidget pw) {
  XFontStruct *font = pw->plot.font;
  unsigned long quad = 0;
  int width = 0;
  if (font != nullptr && XGetFontProperty(font, XA_QUAD_WIDTH, &quad))
    width = static_cast<int>(quad);
  else if (font != nullptr)
    width = XTextWidth(font, " ", 1);
  if (width == 0)
    XtAppWarning(XtWidgetToApplicationContext(reinterpret_cast<Widget>(pw)),
                 const_cast<char *>("GetFontInfo: zero space width"));
  pw->plot.quad_width = width;
}

// A GC must be made on a drawable of the widget's depth; before realization the root serves when
// depths match, else a 1x1 pixmap of that depth, freed at once since the GC outlives it.
void InitGraphics(PlotWidget pw) {
  Widget w = reinterpret_cast<Widget>(pw);
  Display *dpy = XtDisplay(w);
  Screen *scr = XtScreen(w);
  XGCValues values;
  values.foreground = pw->plot.foreground;
  values.background = pw->core.background_pixel;
  unsigned long mask = GCForeground | GCBackground;
  if (pw->plot.font != nullptr) {
    values.font = pw->plot.font->fid;
    mask |= GCFont;
  }
  Drawable d;
  Pixmap tmp = None;
  if (XtIsRealized(w)) {
    d = XtWindow(w);
  } else if (pw->core.depth == static_cast<Cardinal>(DefaultDepthOfScreen(scr))) {
    d = RootWindowOfScreen(scr);
  } else {
    tmp = XCreatePixmap(dpy, RootWindowOfScreen(scr), 1, 1, pw->core.depth);
    d = tmp;
  }
  // drawGC is private (XCreateGC) because SetColor changes its foreground; eraseGC comes from Xt's
  // shared cache and must not be changed, and is given back with XtReleaseGC in Destroy.
  pw->plot.drawGC = XCreateGC(dpy, d, mask, &values);
  if (tmp != None) XFreePixmap(dpy, tmp);

  XGCValues erase;
  erase.foreground = pw->core.background_pixel;
  erase.background = pw->core.background_pixel;
  pw->plot.eraseGC = XtGetGC(w, GCForeground | GCBackground, &erase);
}

// The file string is copied so the widget owns it; Destroy and SetValues free that copy. With no
// file fp stays null; an open failure goes to XtAppError.
void OpenSource(PlotWidget pw) {
  pw->plot.fp = nullptr;
  if (pw->plot.file == nullptr) return;
  pw->plot.file = XtNewString(pw->plot.file);
  pw->plot.fp = std::fopen(pw->plot.file, "r");
  if (pw->plot.fp == nullptr)
    XtAppError(XtWidgetToApplicationContext(reinterpret_cast<Widget>(pw)),
               const_cast<char *>("Can't open plot source file"));
}

// Order matters: font info feeds the GC font and engine quad width, and the canvas must exist
// before the engine that draws on it; the widget then takes the clamped plot size, and the engine
// is sized to match.
void Initialize(Widget, Widget new_w, ArgList, Cardinal *) {
  PlotWidget pw = Self(new_w);
  InitFontInfo(pw);
  InitGraphics(pw);
  pw->plot.canvas = new PlotXCanvas(new_w);
  pw->plot.engine = new PlotEngine(pw->plot.canvas, pw->plot.batch_graphics,
                                   pw->plot.plot_width, pw->plot.plot_height);
  pw->plot.engine->SetQuadWidth(pw->plot.quad_width);
  pw->plot.engine->SetPixels(pw->plot.foreground, pw->core.background_pixel);
  OpenSource(pw);
  pw->core.width = static_cast<Dimension>(ClampDim(pw->plot.plot_width));
  pw->core.height = static_cast<Dimension>(ClampDim(pw->plot.plot_height));
  pw->plot.engine->Resize(pw->core.width, pw->core.height);
}

void Realize(Widget w, XtValueMask *mask, XSetWindowAttributes *attrs) {
  *mask |= CWBitGravity;
  // ForgetGravity discards the contents on resize, so the server exposes the whole window and
  // Redisplay replays the plot.
  attrs->bit_gravity = ForgetGravity;
  XtCreateWindow(w, InputOutput, static_cast<Visual *>(CopyFromParent), *mask, attrs);
}

void Destroy(Widget w) {
  PlotWidget pw = Self(w);
  if (pw->plot.fp != nullptr) std::fclose(pw->plot.fp);
  pw->plot.fp = nullptr;
  // The engine goes before the canvas it draws on, so nothing can reach a deleted canvas.
  delete pw->plot.engine;
  pw->plot.engine = nullptr;
  delete pw->plot.canvas;
  pw->plot.canvas = nullptr;
  XtFree(pw->plot.file);
  pw->plot.file = nullptr;
  XFreeGC(XtDisplay(w), pw->plot.drawGC);
  XtReleaseGC(w, pw->plot.eraseGC);
}

void Resize(Widget w) {
  PlotWidget pw = Self(w);
  pw->plot.engine->Resize(pw->core.width, pw->core.height);
  // Old drawing is cleared; the new picture comes from the expose that follows, through Redisplay.
  if (XtIsRealized(w)) XClearWindow(XtDisplay(w), XtWindow(w));
}

void ReplayPlot(PlotWidget pw) {
  PlotEngine *e = pw->plot.engine;
  // Stored commands are replayed when the engine has them; otherwise the source file is read
  // onward from fp's current position, with the drawing state reset first.
  if (e->HasStore()) {
    e->Replay();
  } else if (pw->plot.fp != nullptr) {
    e->ResetDrawingState();  // a new file starts like a replay
    ReadPlot(pw->plot.fp, pw);
    pw->plot.canvas->Flush();
  }
}

void Redisplay(Widget w, XEvent *, Region region) {
  // Nothing is drawn while the window is fully hidden or when no region came with the event.
  if (w->core.visible && region != nullptr) ReplayPlot(Self(w));
}

Boolean SetValues(Widget current, Widget, Widget new_w, ArgList, Cardinal *) {
  PlotWidget cur = Self(current), pw = Self(new_w);
  // Strings are compared by pointer, so setting the same name anew still counts as a change: the
  // old stream, store, batch and file copy go, then the new file opens and True asks Xt to
  // redisplay.
  if (cur->plot.file != pw->plot.file) {
    if (cur->plot.fp != nullptr) std::fclose(cur->plot.fp);
    pw->plot.fp = nullptr;
    pw->plot.engine->FreeStore();
    pw->plot.engine->DropBatch();
    XtFree(cur->plot.file);
    OpenSource(pw);
    return True;
  }
  // Apart from a new file, only a change of sensitivity asks for a redisplay.
  return cur->core.sensitive != pw->core.sensitive ||
         cur->core.ancestor_sensitive != pw->core.ancestor_sensitive;
}

XtGeometryResult QueryGeometry(Widget, XtWidgetGeometry *, XtWidgetGeometry *) {
  // Every proposed geometry is accepted.
  return XtGeometryYes;
}

}  // namespace

// ---- public interface ------------------------------------------------------

void Plot(PlotWidget w, const PlotCmd *cmd, const char *str, int n) {
  // A null widget or command is ignored, as in each entry point below that checks its widget.
  if (w == nullptr || cmd == nullptr) return;
  w->plot.engine->Plot(*cmd, str, n);
}

void PlotFlushPending(PlotWidget w) {
  if (w != nullptr) w->plot.engine->FlushPending();
}

void ClearPlot(PlotWidget w) {
  if (w != nullptr) w->plot.engine->Clear();
}

void PlotTranslate(PlotWidget w, int x, int y, int *px, int *py) {
  if (w == nullptr) return;
  w->plot.engine->Translate(x, y, px, py);
}

void ResetPlotColor(PlotWidget w) {
  if (w != nullptr) w->plot.engine->ResetColor();
}

void OverlayPlot(PlotWidget w, FILE *fp) {
  if (w == nullptr) return;
  // Overlay mode is set here and not turned off; the whole file is read, then the colour is reset
  // and the full plot replayed.
  w->plot.engine->SetOverlayMode(true);
  ReadPlot(fp, w);
  w->plot.engine->ResetColor();
  w->plot.engine->Replay();
}

int ReadPlot(FILE *fp, PlotWidget w) {
  if (w == nullptr) return 0;
  // 0 when ReadFileUntilFault returns null and -1 otherwise; a null widget also gives 0.
  return w->plot.engine->ReadFileUntilFault(fp) == nullptr ? 0 : -1;
}

int DumpPlot(PlotWidget w, FILE *fp, int extended) {
  if (w == nullptr) return 0;
  return w->plot.engine->Dump(fp, extended);
}

const char *DumpPlotError(PlotWidget w) {
  // An empty message for a null widget, so callers can print the result unchecked.
  if (w == nullptr) return "";
  return w->plot.engine->DumpError();
}
