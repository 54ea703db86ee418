// Prints a plot file as text lines, one per command (the form of
// plotcmd_text.h). Usage: plotdecode [file]; standard input without a file.
// Read errors end it with "Error: <message>" and status 1.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plotcmd_text.h"
#include "plotfile.h"

int main(int argc, char **argv) {
  FILE *fp = stdin;
  if (argc > 1 && (fp = std::fopen(argv[1], "rb")) == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  PlotCmd pc;
  char *text;
  while (ReadPlotCommand(fp, &pc, &text) != 0) {
    std::printf("%s\n", FormatPlotCmd(pc, text ? text : "", false).c_str());
    std::free(text);
  }
  return 0;
}
