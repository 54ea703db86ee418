// Text form of plot command records for the test tools: one line per record.
#ifndef TESSALY_PLOTCMD_TEXT_H
#define TESSALY_PLOTCMD_TEXT_H

#include <string>

#include "PlotI.h"

// One line (no newline) showing the command and the fields it uses, e.g.
// "m 10 20", "t 5 \"hello\"" (length field, then the string with bytes outside
// printable ASCII as \ooo), "C 3 -1 \"red\"" (length, pixel, name), "f 2".
// With link set the codes 0..5 are shown by name ("end", "close",
// "close_exit", "pointer_wait", "pointer_read", "title N \"text\""); other
// bytes show as "? <decimal>".
std::string FormatPlotCmd(const PlotCmd &pc, const std::string &text, bool link);

// text quoted, backslash, quote and bytes outside printable ASCII as \ooo.
std::string QuoteText(const std::string &text);

#endif
