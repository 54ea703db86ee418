// Tests of the thick-line primitive, recorded in "no graphics" mode.
#include "uvbeam.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "plot_lines.h"
#include "xdrawkit.h"

namespace {

// The lines uvbeam records for one segment.
Lines beam(int u1, int v1, int u2, int v2, int width) {
  char dir[] = "/tmp/uvbeam_testXXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/beam.plot";
  ginit("no graphics");
  ghardcopy(1);
  uvbeam(u1, v1, u2, v2, width);
  gsave(path.c_str(), 0);
  gexit(0);
  const Lines lines = only(plot_lines(path), "line");
  std::remove(path.c_str());
  rmdir(dir);
  return lines;
}

TEST(Uvbeam, WidthGivesTheNumberOfParallelCopies) {
  struct Case {
    int width;
    Lines lines;
  };
  const Lines one = {"line 100 100 110 300"};
  const Case cases[] = {
      {0, {}},
      {-3, {}},
      {1, one},
      {2, one},
      {3, one},
      {4, {"line 100 100 110 300", "line 102 100 112 300"}},
      {5, {"line 100 100 110 300", "line 102 100 112 300", "line 98 100 108 300"}},
      {9,
       {"line 100 100 110 300", "line 102 100 112 300", "line 98 100 108 300", "line 104 100 114 300",
        "line 96 100 106 300"}},
  };
  for (const Case &c : cases) EXPECT_EQ(beam(100, 100, 110, 300, c.width), c.lines) << c.width;
}

TEST(Uvbeam, CopiesShiftAcrossTheLine) {
  // A shallow line (and one at exactly 45 degrees) shifts its copies in v.
  EXPECT_EQ(beam(0, 50, 200, 60, 5),
            (Lines{"line 0 50 200 60", "line 0 52 200 62", "line 0 48 200 58"}));
  EXPECT_EQ(beam(10, 10, 110, 110, 4), (Lines{"line 10 10 110 110", "line 10 12 110 112"}));
}

}  // namespace
