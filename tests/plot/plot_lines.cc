// Saved plot files as text for the structure-plot tests.
#include "plot_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "plotcmd_text.h"
#include "plotfile.h"

namespace {

struct Cmd {
  PlotCmd pc;
  std::string text;
};

// Reads every command until ReadPlotCommand returns 0. A file that cannot be opened records a test
// failure and gives an empty list, so plot_lines then returns no lines.
std::vector<Cmd> read_commands(const std::string &path) {
  std::vector<Cmd> cmds;
  FILE *fp = std::fopen(path.c_str(), "rb");
  if (fp == nullptr) {
    ADD_FAILURE() << "no plot file " << path;
    return cmds;
  }
  PlotCmd pc;
  char *text;
  while (ReadPlotCommand(fp, &pc, &text) != 0) {
    cmds.push_back({pc, text ? text : ""});
    // The text is copied into the Cmd before it is freed, and a null text becomes an empty string.
    std::free(text);
  }
  std::fclose(fp);
  return cmds;
}

std::string join(const std::string &kind, std::initializer_list<int> values) {
  std::ostringstream s;
  s << kind;
  for (int v : values) s << ' ' << v;
  return s.str();
}

}  // namespace

Lines plot_lines(const std::string &path) {
  const std::vector<Cmd> cmds = read_commands(path);
  Lines lines;
  // The bounds check makes a look-ahead past the last command false, never an out-of-range read.
  auto is = [&cmds](size_t i, char c) { return i < cmds.size() && cmds[i].pc.command == c; };
  for (size_t i = 0; i < cmds.size(); i++) {
    const PlotCmd &pc = cmds[i].pc;
    // These are read for every command but only used when the command is a move.
    const int x = pc.args.move.x0, y = pc.args.move.y0;
    if (pc.command == 'm' && is(i + 1, 'c')) {
      const auto &c = cmds[i + 1].pc.args.circle;
      EXPECT_TRUE(c.center_x == x && c.center_y == y) << "circle away from its move";
      lines.push_back(join("circle", {c.center_x, c.center_y, c.radius}));
      // Skips the partner command that was folded into this line.
      i++;
    } else if (pc.command == 'm' && is(i + 1, 'n')) {
      lines.push_back(join("line", {x, y, cmds[i + 1].pc.args.move.x0, cmds[i + 1].pc.args.move.y0}));
      i++;
    } else if (pc.command == 'm' && is(i + 1, 't')) {
      // Centred labels start 7 left and 4 below the centre, behind len / 2
      // backspaces for texts longer than one character.
      std::string text = cmds[i + 1].text;
      size_t backspaces = 0;
      while (backspaces < text.size() && text[backspaces] == '\b') backspaces++;
      text.erase(0, backspaces);
      // For example, "abcd" must follow exactly 2 backspaces, while a one-character label must
      // follow none.
      EXPECT_EQ(backspaces, text.size() > 1 ? text.size() / 2 : 0) << text;
      lines.push_back(join("label", {x + 7, y + 4}) + " " + QuoteText(text));
      i++;
    } else if (pc.command == 'C' && cmds[i].text == "foreground" && is(i + 1, 'P') &&
               cmds[i + 1].pc.args.poly.count == 91 && is(i + 93, 'E') && is(i + 94, 'C') &&
               is(i + 95, 'm')) {
      const int u = cmds[i + 95].pc.args.move.x0, v = cmds[i + 95].pc.args.move.y0;
      const int r = cmds[i + 2].pc.args.move.x0 - u;
      lines.push_back(join("dot", {u, v, r}));
      // Together with the loop's own increment, this consumes the trailing move as well.
      i += 95;
    } else {
      lines.push_back(FormatPlotCmd(pc, cmds[i].text, false));
    }
  }
  return lines;
}

Lines only(const Lines &lines, const std::string &kind) {
  Lines out;
  for (const std::string &l : lines)
    if (l.compare(0, kind.size() + 1, kind + " ") == 0) out.push_back(l);
  return out;
}
