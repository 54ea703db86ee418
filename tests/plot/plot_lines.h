// Saved plot files as text for the structure-plot tests, with the shapes the
// programs draw folded into one line each.
#ifndef TESSALY_TESTS_PLOT_PLOT_LINES_H
#define TESSALY_TESTS_PLOT_PLOT_LINES_H

#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// The commands of the plot file at path, one line each, with
//   move + circle                    -> "circle U V R"
//   move + cont                      -> "line U1 V1 U2 V2"
//   move + centred label             -> "label U V \"text\"" (U, V the centre the
//                                       text was centred on; the backspaces that
//                                       centre it are checked and dropped)
//   "foreground" disc of 91 vertices -> "dot U V R"
// and every other command as plotdecode shows it.
Lines plot_lines(const std::string &path);

// The lines of kind ("circle", "line", ...), in order.
Lines only(const Lines &lines, const std::string &kind);

#endif
