// The size limits of the region-plot programs: counts from the command line
// that would size the grid, the class tables or the work vectors beyond
// memory stop at once with a fatal error in every program, and the largest
// class count a description may give plots a tiny data set in modest memory
// and time, with exports that only grow by the empty classes' columns.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_usage.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using program_run::read_file;
using program_run::with;
using program_run::write_file;

const fs::path fixtures = fs::path(TESSALY_TEST_DATA) / "plot";

// Enough for any of these runs once its sizes are checked; far too little
// for the tables the refused sizes would ask for.
constexpr long kLimitMb = 512;
constexpr int kSeconds = 60;

class RegionLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "region_limits_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    for (const char *name : {"two.param", "codebook.param", "centres.param", "two.data"})
      fs::copy_file(fixtures / name, dir / name);
  }
  void TearDown() override { fs::remove_all(dir); }

  child_usage::Usage run(const char *program, const std::vector<std::string> &args) {
    return child_usage::run_program(dir.string(), program, with({"-no_graphics"}, args), kSeconds,
                                    kLimitMb);
  }
  std::string file(const std::string &name) const { return read_file(dir / name); }

  fs::path dir;
};

TEST_F(RegionLimits, HugeCountsStopAtOnceInEveryRegionProgram) {
  const struct {
    const char *program, *name, *model;
  } programs[] = {
      {BINREGIONS_PROGRAM, "binregions", "two.param"},
      {CODEBOOKREGIONS_PROGRAM, "codebookregions", "codebook.param"},
      {CENTERREGIONS_PROGRAM, "centerregions", "centres.param"},
  };
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-region", "-npoints", "2147483647"},
       "plot_bound: -npoints is 2147483647, must be at most 4096"},
      {{"-profile", "-histogram", "-fdata", "two.data", "-ninputs", "2", "-npoints", "4097"},
       "plot_bound: -npoints is 4097, must be at most 4096"},
      {{"-region", "-scatter", "-mac", "-fdata", "two.data", "-ninputs", "2", "-noutputs",
        "2147483647"},
       "plot_bound: -noutputs is 2147483647, must be at most 65536"},
      {{"-scatter", "-fdata", "two.data", "-ninputs", "2147483647"},
       "plot_bound: -ninputs is 2147483647, must be at most 1000000"},
  };
  for (const auto &p : programs) {
    for (const auto &c : cases) {
      const child_usage::Usage u = run(p.program, with({"-fparam", p.model}, c.args));
      EXPECT_EQ(u.status, 255) << p.name << " " << c.message << "\n" << u.err;
      EXPECT_NE(u.err.find(child_usage::fatal_block(p.name, c.message)), std::string::npos)
          << u.err;
      EXPECT_FALSE(fs::exists(dir / "region.plot")) << p.name;
      EXPECT_FALSE(fs::exists(dir / "profile.plot")) << p.name;
    }
  }
}

// Every line of text with tail appended, but the empty ones: the scatter
// export's header with no labelled class, the line between the histogram
// export's two parts.
std::string each_line_with(const std::string &text, const std::string &tail) {
  std::string out;
  size_t from = 0;
  for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
    out += text.substr(from, end - from) + (end > from ? tail : "") + "\n";
  return out + text.substr(from);
}

std::string repeated(const std::string &piece, int times) {
  std::string out;
  for (int i = 0; i < times; i++) out += piece;
  return out;
}

TEST_F(RegionLimits, LargestClassCountPlotsATinyDataSetInModestMemory) {
  // The model knows two classes; the descriptions give 2 and 65536.
  write_file(dir / "two_classes.desc", "describe -class -ninputs 2 -noutputs 2\n");
  write_file(dir / "most_classes.desc", "describe -class -ninputs 2 -noutputs 65536\n");
  const int empty_classes = 65536 - 2;
  const std::vector<std::string> base = {"-fparam", "two.param", "-fdata", "two.data",
                                         "-npatterns", "100"};
  const struct {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> exports;  // file, each line's added columns
  } cases[] = {
      // Regions, scatter and every export at once.
      {{"-region", "-scatter", "-mac", "-mac_wireframe", "-color", "-misses"},
       {{"scatter.mac", repeated(" \t \t", empty_classes)}, {"boundary_dots.mac", ""},
        {"wireframe.mac", ""}}},
      {{"-profile", "-histogram", "-mac", "-all", "-npoints", "4"},
       {{"profile_lines.mac", repeated(" 0.000", empty_classes)},
        {"histogram.mac", repeated("0  ", empty_classes)}}},
      {{"-histogram", "-mac", "-all", "-npoints", "6"},
       {{"histogram.mac", repeated("0  ", empty_classes)}}},
  };
  for (const auto &c : cases) {
    const std::vector<std::string> args = with(base, c.args);
    child_usage::Usage u = run(BINREGIONS_PROGRAM, with(args, {"-fdesc", "two_classes.desc"}));
    ASSERT_EQ(u.status, 0) << u.err;
    std::vector<std::string> few;
    for (const auto &e : c.exports) few.push_back(file(e.first));
    u = run(BINREGIONS_PROGRAM, with(args, {"-fdesc", "most_classes.desc"}));
    ASSERT_EQ(u.status, 0) << u.err;
    EXPECT_EQ(u.err, "");
    EXPECT_LT(u.grown_kb, 128 * 1024) << c.args[0];
    for (size_t k = 0; k < c.exports.size(); k++) {
      ASSERT_NE(few[k], "") << c.exports[k].first;
      EXPECT_TRUE(file(c.exports[k].first) == each_line_with(few[k], c.exports[k].second))
          << c.exports[k].first;
    }
  }
  // The histogram's tables follow the patterns counted, not intervals times
  // classes (4096 x 65536 counts would take 2 GB).
  const child_usage::Usage u =
      run(BINREGIONS_PROGRAM,
          with(base, {"-histogram", "-all", "-npoints", "4096", "-fdesc", "most_classes.desc"}));
  EXPECT_EQ(u.status, 0) << u.err;
  EXPECT_LT(u.grown_kb, 128 * 1024);
}

}  // namespace
