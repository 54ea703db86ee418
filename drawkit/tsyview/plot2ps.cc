// plot2ps: reads a plot file (named as the one argument, else standard input)
// and writes PostScript on standard output, drawing the same commands as the
// viewer. Nothing is written unless the whole input could be read as a plot
// file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PlotEngine.h"
#include "PlotPs.h"
#include "plotfile.h"

namespace {

[[noreturn]] void Usage() {
  std::fprintf(stderr, "usage: plot2ps [plotfile]\n");
  std::exit(1);
}

// A plot that ends inside a command or cannot be read: the PostScript made
// so far stays in memory and is dropped.
[[noreturn]] void ReadError(const char *message) {
  std::fprintf(stderr, "plot2ps: %s\n", message);
  std::exit(1);
}

// What is read: the file's name, or "standard input".
const char *Source = "standard input";

// Input that is no plot file gives no page at all.
[[noreturn]] void NotAPlot(const char *why) {
  std::fprintf(stderr, "plot2ps: %s is not a plot file: %s\n", Source, why);
  std::exit(1);
}

// Plot files hold only the plot-file command letters where a command starts;
// text and other bytes do not pass this for long.
void CheckCommand(int command) {
  if (IsPlotCommand(command)) return;
  char why[64];
  std::snprintf(why, sizeof why, "byte 0x%02x is no plot command", command & 0xff);
  NotAPlot(why);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) Usage();
  FILE *in = stdin;
  if (argc == 2) {
    Source = argv[1];
    in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
      std::fprintf(stderr, "plot2ps: can't open %s: %s\n", argv[1], std::strerror(errno));
      return 1;
    }
  }

  char *ps = nullptr;
  size_t ps_size = 0;
  FILE *page_out = open_memstream(&ps, &ps_size);
  if (page_out == nullptr) {
    std::perror("plot2ps: no memory for the page");
    return 1;
  }
  SetPlotReadErrorHandler(ReadError);
  PlotPsCanvas page(page_out, "plot2ps");
  PlotEngine engine(&page, true, PlotPsCanvas::kPsWidth, PlotPsCanvas::kPsHeight);
  engine.SetPixels(0x000000, 0xffffff);
  engine.SetQuadWidth(6);
  engine.ResetColor();
  page.Begin();
  engine.ReadFile(in, CheckCommand);
  if (in != stdin) std::fclose(in);
  if (engine.Size() == 0) NotAPlot("it holds no plot command");
  const bool made = page.End();
  if (std::fclose(page_out) != 0 || !made) {
    std::perror("plot2ps: no memory for the page");
    return 1;
  }
  if (std::fwrite(ps, 1, ps_size, stdout) != ps_size || std::fflush(stdout) != 0) {
    std::perror("plot2ps: write error");
    return 1;
  }
  std::free(ps);
  return 0;
}
