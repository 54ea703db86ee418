// The plot-to-PostScript converter run as a program: where it reads the plot,
// what it refuses, that a plot it cannot read gives no PostScript at all, and
// that colours print as the X colour database has them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "plot_colors.h"
#include "program_run.h"

namespace {

using program_run::Result;

// Appends a command letter and its 16-bit operands, low byte first.
void Put(std::string &plot, char command, std::initializer_list<int> operands = {}) {
  plot.push_back(command);
  for (int v : operands) {
    plot.push_back(static_cast<char>(v & 0xff));
    plot.push_back(static_cast<char>((v >> 8) & 0xff));
  }
}

// Appends a command letter and its string operand with the NUL.
void PutText(std::string &plot, char command, const char *text) {
  plot.push_back(command);
  plot.append(text);
  plot.push_back('\0');
}

// A plot with a filled box and a label in Latin-1 ("Größe").
std::string BoxWithLabel() {
  std::string p;
  Put(p, 's', {0, 0, 1023, 780});
  PutText(p, 'C', "red");
  Put(p, 'P', {4});
  for (auto [x, y] : {std::pair{10, 10}, {60, 10}, {60, 50}, {10, 50}}) Put(p, 'p', {x, y});
  Put(p, 'E');
  Put(p, 'm', {100, 100});
  PutText(p, 't', "Gr\xf6\xdf" "e");
  return p;
}

std::string Identity(const std::string &text) { return text; }

class Plot2ps : public program_run::ProgramTest {
 protected:
  Plot2ps() : ProgramTest(PLOT2PS_BIN, "plot2ps", "", "", Identity) {}
};

TEST_F(Plot2ps, ReadsTheNamedFileOrStandardInput) {
  program_run::write_file(dir / "box.plot", BoxWithLabel());
  Result named = run_ok({"box.plot"});
  Result piped = run({}, "box.plot");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(named.out, piped.out);
  EXPECT_EQ(named.out.rfind("%!PS-Adobe-3.0\n", 0), 0u);
  EXPECT_EQ(named.out.substr(named.out.size() - 6), "%%EOF\n");
  EXPECT_NE(named.out.find("1.0000 0.0000 0.0000 RGB\n"), std::string::npos);
  // Latin-1 letters print as themselves: the font carries the Latin-1
  // vector and the label's bytes go out as their codes.
  EXPECT_NE(named.out.find("/Encoding ISOLatin1Encoding def"), std::string::npos);
  EXPECT_NE(named.out.find("/Courier-ISOLatin1 findfont 10 scalefont setfont\n"), std::string::npos);
  EXPECT_NE(named.out.find("(Gr\\366\\337e) "), std::string::npos) << named.out;
}

TEST_F(Plot2ps, BadArgumentsAndPlotsGiveNoPostScript) {
  std::string cut = BoxWithLabel();
  Put(cut, 'l', {1});  // ends inside the command
  program_run::write_file(dir / "cut.plot", cut);
  program_run::write_file(dir / "a.plot", BoxWithLabel());
  program_run::write_file(dir / "empty.plot", "");
  program_run::write_file(dir / "nul.plot", std::string("\0s\0\0", 4));
  program_run::write_file(dir / "notes.txt", "To do: print the plots.\n");
  program_run::write_file(dir / "arc.txt", "a circle here\n");
  program_run::write_file(dir / "bytes.bin", std::string("s\0\0\0\0\xff\x03\x0c\x03\xff\xd8\xff", 12));
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string err;
  } cases[] = {
      {{"-o"}, "", "usage: plot2ps [plotfile]\n"},
      {{"a.plot", "a.plot"}, "", "usage: plot2ps [plotfile]\n"},
      {{"missing.plot"}, "", "plot2ps: can't open missing.plot: No such file or directory\n"},
      {{"cut.plot"}, "", "plot2ps: plot command read: premature EOF\n"},
      {{}, "cut.plot", "plot2ps: plot command read: premature EOF\n"},
      {{"."}, "", "plot2ps: plot read command: I/O Error\n"},
      // Input that is no plot file at all: nothing to draw, or a byte where
      // a command should start that is none.
      {{"empty.plot"}, "", "plot2ps: empty.plot is not a plot file: it holds no plot command\n"},
      {{}, "empty.plot", "plot2ps: standard input is not a plot file: it holds no plot command\n"},
      {{"nul.plot"}, "", "plot2ps: nul.plot is not a plot file: it holds no plot command\n"},
      {{"notes.txt"}, "", "plot2ps: notes.txt is not a plot file: byte 0x54 is no plot command\n"},
      {{}, "notes.txt", "plot2ps: standard input is not a plot file: byte 0x54 is no plot command\n"},
      // Text that begins like commands is refused where it stops being one.
      {{"arc.txt"}, "", "plot2ps: arc.txt is not a plot file: byte 0x0a is no plot command\n"},
      {{"bytes.bin"}, "", "plot2ps: bytes.bin is not a plot file: byte 0xff is no plot command\n"},
  };
  for (const Case &c : cases) {
    Result r = run(c.args, c.input);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
    // Standard output is a named file here: it holds no half-written page.
    EXPECT_EQ(r.out, "") << c.err;
  }
}

// The X colour database as the test reads it, independent of the program:
// name in lower case without blanks -> the "r g b RGB" line plot2ps writes
// for it. Empty when the database is missing.
std::map<std::string, std::string> ColourDatabase() {
  std::map<std::string, std::string> colours;
  FILE *fp = std::fopen("/usr/share/X11/rgb.txt", "r");
  if (fp == nullptr) fp = std::fopen("/etc/X11/rgb.txt", "r");
  if (fp == nullptr) return colours;
  char line[256], name[256];
  int r, g, b;
  while (std::fgets(line, sizeof line, fp) != nullptr) {
    if (line[0] == '!' || std::sscanf(line, "%d %d %d %255[^\n]", &r, &g, &b, name) != 4) continue;
    std::string key;
    for (const char *c = name; *c != '\0'; c++)
      if (*c != ' ' && *c != '\t') key.push_back(static_cast<char>(std::tolower(*c)));
    char rgb[64];
    std::snprintf(rgb, sizeof rgb, "%.4f %.4f %.4f RGB", r / 255.0, g / 255.0, b / 255.0);
    colours.emplace(key, rgb);
  }
  std::fclose(fp);
  return colours;
}

// The colour lines of the PostScript's pages, in order.
std::vector<std::string> ColourLines(const std::string &ps) {
  std::vector<std::string> lines;
  std::istringstream in(ps.substr(ps.find("%%Page: 1 1")));
  for (std::string line; std::getline(in, line);)
    if (line.size() > 4 && line.compare(line.size() - 4, 4, " RGB") == 0) lines.push_back(line);
  return lines;
}

TEST_F(Plot2ps, EveryRegionColourPrintsAsTheDatabaseHasIt) {
  const std::map<std::string, std::string> database = ColourDatabase();
  ASSERT_FALSE(database.empty()) << "no X colour database (package x11-common)";
  // Each colour of the region plots draws one line; then names that differ
  // from a table name only in case and blanks, and an unknown name twice.
  std::vector<std::string> names(std::begin(plot_color_names), std::end(plot_color_names));
  names.insert(names.end(), {"light goldenrod", "LIGHTGOLDENROD", "Steel Blue", "NoSuchColour",
                             "red", "no such colour"});
  std::string plot;
  Put(plot, 's', {0, 0, 1023, 780});
  for (size_t i = 0; i < names.size(); i++) {
    PutText(plot, 'C', names[i].c_str());
    const int y = static_cast<int>(10 * i);
    Put(plot, 'l', {0, y, 100, y});
  }
  program_run::write_file(dir / "colours.plot", plot);
  Result r = run({"colours.plot"});
  EXPECT_EQ(r.status, 0);
  // One warning for the unknown name, however it is written.
  EXPECT_EQ(r.err, "plot2ps: unknown colour \"NoSuchColour\", drawn in black\n");
  const std::vector<std::string> lines = ColourLines(r.out);
  ASSERT_EQ(lines.size(), names.size()) << r.out;
  for (size_t i = 0; i < PLOT_NCOLORS; i++) {
    std::string key;
    for (char c : names[i]) key.push_back(static_cast<char>(std::tolower(c)));
    ASSERT_EQ(database.count(key), 1u) << names[i];
    EXPECT_EQ(lines[i], database.at(key)) << names[i];
  }
  const size_t more = PLOT_NCOLORS;
  EXPECT_EQ(lines[more], database.at("lightgoldenrod"));
  EXPECT_EQ(lines[more + 1], database.at("lightgoldenrod"));
  EXPECT_EQ(lines[more + 2], database.at("steelblue"));
  EXPECT_EQ(lines[more + 3], "0.0000 0.0000 0.0000 RGB");
  EXPECT_EQ(lines[more + 4], "1.0000 0.0000 0.0000 RGB");
  EXPECT_EQ(lines[more + 5], "0.0000 0.0000 0.0000 RGB");
}

// The page's matrix from window pixels to points, as the page's first lines
// set it: x' = a x + c y + tx, y' = b x + d y + ty.
struct PageMatrix {
  double a = 0, b = 0, c = 0, d = 0, tx = 0, ty = 0;
  bool found = false;
};

PageMatrix PageMatrixOf(const std::string &ps) {
  PageMatrix m;
  std::istringstream in(ps.substr(ps.find("%%Page: 1 1")));
  for (std::string line; std::getline(in, line);) {
    double k1, k2;
    if (std::sscanf(line.c_str(), "[%lf %lf %lf %lf %lf %lf] concat", &m.a, &m.b, &m.c, &m.d,
                    &m.tx, &m.ty) == 6) {
      m.found = true;
      break;
    }
    if (std::sscanf(line.c_str(), "%lf %lf translate %lf %lf scale", &m.tx, &m.ty, &k1, &k2) ==
        4) {
      m.a = k1;
      m.d = k2;
      m.found = true;
      break;
    }
  }
  return m;
}

TEST_F(Plot2ps, ThePictureFillsThePrintableAreaCentredWithItsShapeKept) {
  program_run::write_file(dir / "box.plot", BoxWithLabel());
  Result r = run_ok({"box.plot"});
  const PageMatrix m = PageMatrixOf(r.out);
  ASSERT_TRUE(m.found) << r.out;
  // Where the window's corners land on the page.
  double left = 1e9, right = -1e9, bottom = 1e9, top = -1e9;
  for (double x : {0.0, 1023.0})
    for (double y : {0.0, 780.0}) {
      const double px = m.a * x + m.c * y + m.tx, py = m.b * x + m.d * y + m.ty;
      left = std::min(left, px);
      right = std::max(right, px);
      bottom = std::min(bottom, py);
      top = std::max(top, py);
    }
  // A letter page less half-inch margins: 36..576 by 36..756 points. The
  // window (1023 by 780) is largest turned a quarter: 540 / 780 points per
  // pixel, 708 by 540 points, in the middle of the page.
  const double scale = 540.0 / 780.0;
  EXPECT_NEAR(right - left, 540.0, 0.01);
  EXPECT_NEAR(top - bottom, 1023.0 * scale, 0.01);
  EXPECT_NEAR(left - 36.0, 576.0 - right, 0.01);
  EXPECT_NEAR(bottom - 36.0, 756.0 - top, 0.01);
  // Unturned the window would be smaller: 540 / 1023 points per pixel.
  EXPECT_GT(scale, 540.0 / 1023.0);
  // Labels keep to the window's scale: 10 pixels are about 7 points.
  EXPECT_NE(r.out.find("/Courier-ISOLatin1 findfont 10 scalefont setfont\n"), std::string::npos);
  char box[64];
  const double slack = 0.01;  // the matrix is printed to six places
  std::snprintf(box, sizeof box, "%%%%BoundingBox: %d %d %d %d\n",
                static_cast<int>(std::floor(left + slack)),
                static_cast<int>(std::floor(bottom + slack)),
                static_cast<int>(std::ceil(right - slack)), static_cast<int>(std::ceil(top - slack)));
  EXPECT_NE(r.out.find(box), std::string::npos) << box << r.out.substr(0, 200);
  EXPECT_NE(r.out.find("%%Orientation: Landscape\n"), std::string::npos);
}

}  // namespace
