// Text form of plot command records.
#include "plotcmd_text.h"

#include <cstdio>
#include <initializer_list>

// Each byte is read as unsigned char, so bytes of 0x80 and above print as three octal digits (0x90
// as \220) rather than as negative values. A newline becomes \012, a backslash \134 and a quote
// \042. The eight-byte buffer fits the backslash, three digits and NUL.
std::string QuoteText(const std::string &text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

namespace {

// Each value is preceded by a space, so the letter plus numbers({10, 20}) gives "m 10 20". An
// empty list adds nothing.
std::string numbers(std::initializer_list<long> values) {
  std::string out;
  for (long v : values) {
    out += ' ';
    out += std::to_string(v);
  }
  return out;
}

}  // namespace

// The plot-file letters are matched first, in either mode. The link-only codes are named only when
// link is set. Anything else falls through to "? " and the code in decimal, which is negative for
// bytes above 0x7f, as the reader tests show with 0x90 giving -112.
std::string FormatPlotCmd(const PlotCmd &pc, const std::string &text, bool link) {
  const auto &a = pc.args;
  const std::string letter(1, static_cast<char>(pc.command));
  switch (pc.command) {
    case 'm':
    case 'n':
    case 'p':
      return letter + numbers({a.move.x0, a.move.y0});
    case 'l':
    case 's':
      return letter + numbers({a.line.x0, a.line.y0, a.line.x1, a.line.y1});
    case 'a':
      return letter + numbers({a.arc.center_x, a.arc.center_y, a.arc.start_x, a.arc.start_y, a.arc.end_x,
                               a.arc.end_y});
    case 'c':
      return letter + numbers({a.circle.center_x, a.circle.center_y, a.circle.radius});
    case 'e':
    case 'E':
      return letter;
    case 'f':
    case 'G':
      return letter + numbers({a.line_mode.mode});
    case 'P':
      return letter + numbers({a.poly.count});
    case 't':
    case 'F':
      return letter + numbers({a.label.length}) + " " + QuoteText(text);
    case 'C':
      // The pixel is printed as a signed 32-bit value, which is how the recordings show -1.
      return letter + numbers({a.color.length, static_cast<int32_t>(a.color.pixel)}) + " " + QuoteText(text);
    default:
      break;
  }
  if (link) {
    switch (pc.command) {
      case PLOT_END:
        return "end";
      case PLOT_CLOSE:
        return "close";
      case PLOT_CLOSE_EXIT:
        return "close_exit";
      case PLOT_POINTER_WAIT:
        return "pointer_wait";
      case PLOT_POINTER_READ:
        return "pointer_read";
      case PLOT_TITLE:
        // A title's length is taken from the string itself rather than from a record field.
        return std::string("title") + numbers({static_cast<long>(text.size())}) + " " + QuoteText(text);
      default:
        break;
    }
  }
  return std::string("?") + numbers({pc.command});
}
