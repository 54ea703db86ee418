// The plot-to-PostScript converter run as a program: where it reads the plot,
// what it refuses, and that a plot it cannot read gives no PostScript at all.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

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
  };
  for (const Case &c : cases) {
    Result r = run(c.args, c.input);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
    // Standard output is a named file here: it holds no half-written page.
    EXPECT_EQ(r.out, "") << c.err;
  }
}

}  // namespace
