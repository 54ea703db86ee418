// plot2ps: reads a plot file on standard input and writes PostScript on
// standard output, drawing the same commands as the viewer.
#include <cstdio>
#include <cstdlib>

#include "PlotEngine.h"
#include "PlotPs.h"
#include "plotfile.h"

namespace {

[[noreturn]] void ReadError(const char *message) {
  std::fprintf(stderr, "plot2ps: %s\n", message);
  std::exit(1);
}

}  // namespace

int main(int, char **) {
  SetPlotReadErrorHandler(ReadError);
  PlotPsCanvas page(stdout, "plot2ps");
  PlotEngine engine(&page, true, PlotPsCanvas::kPsWidth, PlotPsCanvas::kPsHeight);
  engine.SetPixels(0x000000, 0xffffff);
  engine.SetQuadWidth(6);
  engine.ResetColor();
  page.Begin();
  engine.ReadFile(stdin);
  if (!page.End()) {
    std::perror("plot2ps: write error");
    return 1;
  }
  return 0;
}
