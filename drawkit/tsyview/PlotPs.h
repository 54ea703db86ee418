// PostScript drawing target of the plot engine: one page per erased picture.
#ifndef TSYVIEW_PLOTPS_H
#define TSYVIEW_PLOTPS_H

#include <cstdio>
#include <string>

#include "PlotEngine.h"

// Draws the engine's window (kPsWidth x kPsHeight pixels) onto US-letter
// pages, scaled to fit inside half-inch margins.
class PlotPsCanvas : public PlotCanvas {
 public:
  static constexpr int kPsWidth = 1023, kPsHeight = 780;  // window pixels

  // Writes to out (not owned); prog names the program in messages.
  PlotPsCanvas(FILE *out, const char *prog);
  // Writes the document header. Call once before drawing.
  void Begin();
  // Ends the last page and writes the trailer; false when a write failed.
  bool End();

  void ClearWindow() override;
  void SetColor(unsigned long pixel) override;
  void DrawLine(int x0, int y0, int x1, int y1) override;
  void DrawPoint(int x, int y) override;
  void DrawLines(const PlotPoint *pts, int n) override;
  void DrawPoints(const PlotPoint *pts, int n) override;
  void FillPolygon(const PlotPoint *pts, int n) override;
  void DrawArc(int x, int y, int width, int height, int angle1, int angle2) override;
  void DrawString(int x, int y, const char *text, int n, bool opaque) override;
  int TextWidth(const char *text, int n) override;
  bool AllocColor(const char *name, unsigned long *pixel) override;
  void Flush() override {}
  void Warning(const char *msg) override;
  [[noreturn]] void Fatal(const char *msg) override;

 private:
  void Mark();  // opens the page before its first mark
  void Path(const PlotPoint *pts, int n);

  FILE *out_;
  std::string prog_;
  int pages_ = 0;
  bool pageOpen_ = false;
  unsigned long color_ = 0;  // 0xRRGGBB
};

#endif
