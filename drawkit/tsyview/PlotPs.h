// PostScript drawing target of the plot engine: one page per erased picture.
#ifndef TSYVIEW_PLOTPS_H
#define TSYVIEW_PLOTPS_H

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "ColorDb.h"
#include "PlotEngine.h"

// Draws the engine's window (kPsWidth x kPsHeight pixels) onto US-letter
// pages: as large as it fits inside half-inch margins with its shape kept
// (turned a quarter, landscape, when that is larger), centred.
class PlotPsCanvas : public PlotCanvas {
 public:
  static constexpr int kPsWidth = 1023, kPsHeight = 780;  // window pixels

  // Writes to out (not owned); prog names the program in messages. Colour
  // names take their values from the first readable X colour database of
  // colorDbPaths, read at the first colour name.
  PlotPsCanvas(FILE *out, const char *prog,
               std::vector<std::string> colorDbPaths = {std::begin(kColorDbPaths),
                                                        std::end(kColorDbPaths)});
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
  // The database's value of name. A name it does not hold gets one warning
  // (per name, whatever its case and blanks) and false: the engine draws it
  // in the foreground colour. Without a readable database one warning says
  // so and every name is false.
  bool AllocColor(const char *name, unsigned long *pixel) override;
  void Flush() override {}
  void Warning(const char *msg) override;
  [[noreturn]] void Fatal(const char *msg) override;

 private:
  void Mark();  // opens the page before its first mark
  void Path(const PlotPoint *pts, int n);

  FILE *out_;
  std::string prog_;
  std::vector<std::string> colorDbPaths_;
  const ColorDb *colorDb_ = nullptr;  // shared, loaded at the first colour name
  bool colorDbTried_ = false;
  std::unordered_set<std::string> unknownColors_;  // ColorDb::Key of names warned about
  int pages_ = 0;
  bool pageOpen_ = false;
  unsigned long color_ = 0;  // 0xRRGGBB
};

#endif
