// Plot-command engine of the viewer: command store, plot-to-window transform,
// batching, labels, colours and replay, drawing through a PlotCanvas.
#ifndef TSYVIEW_PLOTENGINE_H
#define TSYVIEW_PLOTENGINE_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "PlotI.h"

// One window pixel (same layout as Xlib's XPoint).
struct PlotPoint {
  short x, y;  // window pixels, origin top left
};

// Drawing target of the engine. The Plot widget implements it with Xlib;
// tests record the calls. Coordinates are window pixels.
class PlotCanvas {
 public:
  virtual ~PlotCanvas() = default;
  virtual void ClearWindow() = 0;                            // erase to the background
  virtual void SetColor(unsigned long pixel) = 0;            // drawing colour
  virtual void DrawLine(int x0, int y0, int x1, int y1) = 0;
  virtual void DrawPoint(int x, int y) = 0;
  virtual void DrawLines(const PlotPoint *pts, int n) = 0;   // one connected polyline
  virtual void DrawPoints(const PlotPoint *pts, int n) = 0;
  virtual void FillPolygon(const PlotPoint *pts, int n) = 0; // complex shape
  virtual void DrawArc(int x, int y, int width, int height, int angle1, int angle2) = 0;
  // Draws n characters at (x, y); opaque draws them on a background box.
  virtual void DrawString(int x, int y, const char *text, int n, bool opaque) = 0;
  virtual int TextWidth(const char *text, int n) = 0;        // pixels in the label font
  // Allocates a named colour; false when the server does not know the name.
  virtual bool AllocColor(const char *name, unsigned long *pixel) = 0;
  virtual void Flush() = 0;                                  // send queued drawing
  virtual void Warning(const char *msg) = 0;                 // toolkit warning, carries on
  [[noreturn]] virtual void Fatal(const char *msg) = 0;      // toolkit error, never returns
};

// The engine: keeps every command of one plot and draws it on a canvas.
// Drawing failures go through the canvas (Warning or Fatal).
class PlotEngine {
 public:
  // plotWidth/plotHeight are the default plot space (clamped to 1..32767);
  // batching collects runs of lines, points and polygon vertices.
  PlotEngine(PlotCanvas *canvas, bool batching, int plotWidth, int plotHeight);
  ~PlotEngine();
  PlotEngine(const PlotEngine &) = delete;
  PlotEngine &operator=(const PlotEngine &) = delete;

  // Foreground and background pixels of the widget; the drawing colour and the
  // "foreground"/"background" colour names resolve to them.
  void SetPixels(unsigned long foreground, unsigned long background);
  // Width of one space of the label font, in pixels (leading backspaces).
  void SetQuadWidth(int quadWidth) { quadWidth_ = quadWidth; }
  // New window size: recomputes the transform and drops a pending batch.
  void Resize(int width, int height);

  // Executes one record from the link and keeps it; command 0 clears the plot.
  // The string (t, C, F) is copied as exactly n bytes; the stored length is n.
  void Plot(const PlotCmd &cmd, const char *str, int n);
  // Appends one record to the store (created when absent) and executes it.
  void Append(const PlotCmd &cmd, const char *str, int n);
  // Frees the store; fill mode 1, overlay off, batch dropped, colour reset,
  // window cleared and flushed.
  void Clear();
  // Drops the store without drawing (a new source file is coming).
  void FreeStore();
  // Creates an empty store when there is none (an empty file is a plot).
  void CreateStore();
  bool HasStore() const { return hasStore_; }
  // Redraws the whole store from the creation state and draws what is left
  // batched, except a polygon from the link that may still be arriving;
  // flushes the display.
  void Replay();
  // Back to the creation state before a pass: foreground colour, fill mode 1,
  // empty batch (the current point stays).
  void ResetDrawingState();
  // Draws what the batch holds unless a polygon is still arriving.
  void FlushPending();
  // Draws what the batch holds (the end of a file: a polygon is complete).
  void FlushAll();
  // Empties the batch without drawing.
  void DropBatch();
  // Window pixel to plot coordinates; (-1, -1) outside the window.
  void Translate(int x, int y, int *px, int *py) const;
  // Drawing colour back to the foreground.
  void ResetColor();
  void SetOverlayMode(bool on) { overlayMode_ = on; }
  bool OverlayMode() const { return overlayMode_; }

  // Reads a whole plot file, appending each command to the store (created
  // when absent) and drawing it; draws what is left batched at the end. A
  // read error is fatal through the plot-file read-error routine (never returns).
  // check, when given, sees each command byte before its command is stored.
  void ReadFile(FILE *fp, void (*check)(int command) = nullptr);
  // Reads a plot file as ReadFile does up to its end or its first fault: a
  // failed read, a command cut short, or a byte that is no plot command
  // where a command starts. What came before the fault is kept and drawn.
  // Returns null when the whole file was read, else the fault as text
  // (valid until the next read). Never ends the program.
  const char *ReadFileUntilFault(FILE *fp);
  // Writes the store as a plot file: the extended set (colour, fill mode,
  // polygons) when extended is non-zero. Returns 0, or -1 after printing the
  // reason on stderr (write error, unknown mode); what was written stays.
  int Dump(FILE *fp, int extended);
  // Why the last Dump failed, as printed ("" after a successful one).
  const char *DumpError() const { return dumpError_.c_str(); }

  // Number of stored records.
  long Size() const;
  // Stored record i (0 <= i < Size()).
  const PlotCmd &At(long i) const;
  // The string of a stored t, C or F record (length in the record's length).
  const char *String(const PlotCmd &cmd) const;

  // Current point and drawing state, for tests and the widget.
  PlotPoint CurrentPoint() const { return current_; }
  int FillMode() const { return fillMode_; }
  int BatchState() const { return batchState_; }
  int BatchEntries() const { return static_cast<int>(batch_.size()); }

 private:
  PlotCmd &NewRecord();
  void Execute(PlotCmd &cmd);
  void Direct(PlotCmd &cmd);
  void BatchCmd(const PlotCmd &cmd);
  void FlushBatch();
  void SetSpace(int width, int height, int dx, int dy);
  void UpdateCTM();
  PlotPoint TransformPoint(int x, int y) const;
  void DrawLabel(const PlotCmd &cmd);
  void DoColor(PlotCmd &cmd);
  uint32_t StoreString(const char *str, int n);

  PlotCanvas *canvas_;
  bool batching_;
  int plotWidth_, plotHeight_;      // default plot space, pixels of the first size
  int width_ = 1, height_ = 1;      // window size in pixels
  unsigned long foreground_ = 0, background_ = 0;
  int quadWidth_ = 0;               // pixels of one space

  // Command store: blocks of kBlock records that never move.
  static constexpr int kBlock = 1024;
  std::vector<std::unique_ptr<PlotCmd[]>> blocks_;
  int lastUsed_ = 0;                // records used in the last block
  bool hasStore_ = false;
  std::vector<char> pool_;          // strings of stored records, each NUL-ended

  // Transform.
  int spaceWidth_ = 1, spaceHeight_ = 1;   // plot units
  int spaceDispX_ = 0, spaceDispY_ = 0;    // plot coordinates of the lower left
  double scaleX_ = 1, scaleY_ = -1, dispX_ = 0, dispY_ = 0;

  // Drawing state.
  PlotPoint current_{0, 0};
  int fillMode_ = 1;
  bool overlayMode_ = false;
  bool fromLink_ = false;           // records have come through Plot (the link)

  // Batch: state 0 none, 1 lines, 2 points, 3 arcs, 5 polygon vertices.
  static constexpr int kBatchPoints = 256;
  int batchState_ = 0;
  std::vector<PlotPoint> batch_;    // grows past kBatchPoints only for polygons

  std::unordered_map<std::string, unsigned long> colorCache_;  // name -> pixel
  std::string dumpError_;           // reason of the last failed Dump
  std::string readFault_;           // fault of the last ReadFileUntilFault
};

#endif
