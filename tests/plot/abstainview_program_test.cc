// End-to-end runs of abstainview without a viewer: the printed tables at
// every verbosity on small hand-made error files, the export file, the curve
// in the saved plot file, the start-up errors, and a run on an error file
// that splitter wrote.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_usage.h"
#include "full_disk.h"
#include "plotcmd_text.h"
#include "plotfile.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using program_run::Result;
using program_run::with;

const fs::path fixtures = fs::path(TESSALY_TEST_DATA) / "abstainview";
const fs::path expected_dir = fixtures / "expected";

std::string unmasked(const std::string &text) { return text; }

// The plot file as text, one command per line (see plotcmd_text.h).
std::string decode(const fs::path &path) {
  FILE *fp = std::fopen(path.c_str(), "rb");
  if (fp == nullptr) return "<missing>";
  std::string text;
  PlotCmd pc;
  char *label = nullptr;
  while (ReadPlotCommand(fp, &pc, &label) != 0) {
    text += FormatPlotCmd(pc, label ? label : "", false) + "\n";
    std::free(label);
    label = nullptr;
  }
  std::fclose(fp);
  return text;
}

// The commands drawn in red: the data curve.
std::string red_part(const std::string &decoded) {
  const std::string red = "C 3 -1 \"red\"\n";
  const size_t from = decoded.find(red);
  if (from == std::string::npos) return "";
  const size_t to = decoded.find("C ", from + red.size());
  return decoded.substr(from + red.size(), to - from - red.size());
}

// Runs splitter with args, its printing dropped; returns its exit status.
int run_splitter(const std::vector<std::string> &args) {
  std::vector<char *> argv{const_cast<char *>(SPLITTER_PROGRAM)};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int spawned = posix_spawn(&pid, SPLITTER_PROGRAM, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class AbstainviewProgram : public program_run::ProgramTest {
 protected:
  AbstainviewProgram()
      : ProgramTest(ABSTAINVIEW_PROGRAM, "abstainview", expected_dir, ACTUAL_DIR, unmasked) {}

  // The error files go into the scratch directory, where the program runs.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramTest::SetUp());
    for (const auto &entry : fs::directory_iterator(fixtures))
      if (entry.is_regular_file()) fs::copy_file(entry.path(), dir / entry.path().filename());
  }

  // A headless run on error file, writing r.plot.
  std::vector<std::string> headless(const std::string &error_file, const char *noutputs) {
    return {"-ferror", error_file, "-noutputs", noutputs, "-no_graphics", "-fplot", "r.plot"};
  }
};

TEST_F(AbstainviewProgram, TablesAtEveryVerbosity) {
  struct Case {
    const char *error_file, *noutputs;
    std::vector<std::string> args;
    const char *expected;
  } cases[] = {
      // Outputs 0.9, 0.5, 0.5, 0.2: the two 0.5 patterns share one row.
      {"four.err", "2", {"-verbose", "0"}, "four_v0.out"},
      {"four.err", "2", {}, "four_v1.out"},
      {"four.err", "2", {"-verbose", "2"}, "four_v2.out"},
      // Samples that meet row rates exactly print the rows themselves.
      {"four.err", "2", {"-table_step", "25"}, "four_step25.out"},
      {"four.err", "2", {"-table_begin", "10", "-table_end", "30", "-table_step", "10"},
       "four_10_30.out"},
      // However small the step, each row is reached at once.
      {"four.err", "2", {"-table_step", "1e-9"}, "four_tiny_step.out"},
      {"four.err", "2", {"-table_step", "1e-30"}, "four_tiny_step.out"},
      {"four.err", "2", {"-npatterns", "2", "-verbose", "2"}, "four_npatterns2.out"},
      {"one.err", "2", {"-verbose", "2"}, "one_v2.out"},
      {"one.err", "2", {}, "one_v2.out"},
      // 0.7231 and 0.7239 agree in three decimals: one threshold.
      {"shared.err", "2", {"-verbose", "2"}, "shared_v2.out"},
      // Class -1 takes output 0 and is rejected first.
      {"nodecision.err", "2", {"-verbose", "2"}, "nodecision_v2.out"},
      // Dividing by the line sums changes the ranking; a zero sum leaves 0.
      {"sums.err", "2", {"-verbose", "2"}, "sums_v2.out"},
      {"sums.err", "2", {"-verbose", "2", "-sum_to_one"}, "sums_to_one_v2.out"},
      // Log-likelihood sized outputs keep exact thresholds.
      {"huge.err", "1", {"-verbose", "2"}, "huge_v2.out"},
      // Thresholds of either sign, -0.000 among them, a NaN output, outputs
      // too large to truncate as an int, error flags 2 and -1, ties; whole
      // and sampled.
      {"signs.err", "1", {"-verbose", "2"}, "signs_v2.out"},
      {"signs.err", "1", {"-table_step", "15"}, "signs_step15.out"},
      // A last line without its newline is not counted, so not read.
      {"open_end.err", "2", {"-verbose", "2"}, "open_end_v2.out"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    Result r = run_ok(with(headless(c.error_file, c.noutputs), c.args));
    EXPECT_EQ(r.err, "");
    expect_text(c.expected, r.out);
  }
}

// An error file from a pipe or a FIFO is counted and read from one kept
// copy: the table and the plot are the regular file's, whether its last line
// ends with a newline or not, and with -npatterns too.
TEST_F(AbstainviewProgram, ErrorFileFromAFifoGivesWhatTheFileGives) {
  const struct {
    const char *error_file, *noutputs;
    std::vector<std::string> args;
  } cases[] = {
      {"signs.err", "1", {"-verbose", "2"}},
      {"signs.err", "1", {"-table_step", "15", "-sum_to_one"}},
      {"open_end.err", "2", {"-verbose", "2"}},
      {"four.err", "2", {"-npatterns", "2", "-verbose", "2", "-mac"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.error_file);
    expect_fifo_runs_as_file(with(headless("data/feed.err", c.noutputs), c.args), "feed.err",
                             fixtures / c.error_file,
                             [&] { return file("r.plot") + file("reject.mac"); });
  }
  // Under an experiment path, the plot decoded.
  for (const char *verbose : {"1", "2"})
    expect_fifo_runs_as_file({"-pathexp", "data", "-ferror", "four.err", "-noutputs", "2",
                              "-no_graphics", "-fplot", "r.plot", "-verbose", verbose},
                             "four.err", fixtures / "four.err",
                             [this] { return decode(dir / "data" / "r.plot"); });
}

TEST_F(AbstainviewProgram, PlotFileHoldsTheCurve) {
  run_ok(headless("four.err", "2"));
  const std::string plot = decode(dir / "r.plot");
  expect_text("four.plot.txt", plot);
  // (0, 50), (25, 33.3) and (75, 0) in a frame from 150 to 822 across and
  // 150 to 755 up for 0..100 on both axes.
  EXPECT_EQ(red_part(plot), "m 150 452\nn 318 352\nn 654 150\n");
  // Axis titles with one percent sign; the title under the frame, centred.
  EXPECT_NE(plot.find("% Rejection\"\n"), std::string::npos);
  EXPECT_NE(plot.find("\\010% Error\"\n"), std::string::npos);
  EXPECT_EQ(plot.find("%%"), std::string::npos);
  EXPECT_NE(plot.find("Error Rate vs Rejection Rate    \"\n"), std::string::npos);

  // Other axes and a path: the graph label is the joined plot file name.
  fs::create_directory(dir / "exp");
  fs::copy_file(dir / "four.err", dir / "exp" / "four.err");
  Result r = run_ok({"-pathexp", "exp", "-ferror", "four.err", "-noutputs", "2", "-no_graphics",
                     "-fplot", "r.plot", "-verbose", "0", "-xmax", "80", "-xstep", "20",
                     "-ymax", "60", "-ystep", "20", "-title", "iris 100%"});
  EXPECT_EQ(r.out, "Created file exp/r.plot\n");
  const std::string other = decode(dir / "exp" / "r.plot");
  EXPECT_NE(other.find("exp/r.plot\"\n"), std::string::npos);
  EXPECT_NE(other.find("iris 100%\"\n"), std::string::npos);
  EXPECT_NE(other.find("80\"\n"), std::string::npos);
  // x: 0..80 over 672 units, y: 0..60 over 604.8.
  EXPECT_EQ(red_part(other), "m 150 654\nn 360 486\nn 780 150\n");
}

TEST_F(AbstainviewProgram, MacExportFile) {
  Result r = run_ok(with(headless("four.err", "2"), {"-mac", "-verbose", "0"}));
  EXPECT_EQ(file("reject.mac"), "0.000000 50.000000\n25.000000 33.333332\n75.000000 0.000000\n");
  fs::create_directory(dir / "exp");
  fs::copy_file(dir / "sums.err", dir / "exp" / "sums.err");
  run_ok({"-pathexp", "exp", "-ferror", "sums.err", "-noutputs", "2", "-no_graphics", "-mac",
          "-fmaclines", "sums.mac", "-sum_to_one", "-verbose", "0"});
  EXPECT_EQ(file("exp/sums.mac"), "0.000000 25.000000\n25.000000 33.333332\n75.000000 0.000000\n");
  EXPECT_TRUE(fs::exists(dir / "exp" / "reject.plot"));
}

TEST_F(AbstainviewProgram, NoGraphicsStartsNoViewer) {
  // With no viewer to be found and no display, only the plot file is made.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const char *display = std::getenv("DISPLAY");
  const std::string saved_display = display ? display : "";
  fs::create_directory(dir / "empty");
  setenv("PATH", (dir / "empty").c_str(), 1);
  unsetenv("DISPLAY");
  Result r = run(headless("four.err", "2"));
  setenv("PATH", path.c_str(), 1);
  if (display) setenv("DISPLAY", saved_display.c_str(), 1);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "r.plot"));
}

TEST_F(AbstainviewProgram, StartUpErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-ferror", "four.err", "-no_graphics"},
       "noutputs must be at least 1 (the number of outputs on each error-file line)"},
      {{"-ferror", "four.err", "-noutputs", "-1", "-no_graphics"},
       "noutputs must be at least 1 (the number of outputs on each error-file line)"},
      // Refused before the outputs of a line are sized from it.
      {{"-ferror", "four.err", "-noutputs", "2147483647", "-no_graphics"},
       "noutputs must be at most 65536, not 2147483647 (the number of outputs on each error-file "
       "line)"},
      {{"-ferror", "four.err", "-noutputs", "65537", "-no_graphics"},
       "noutputs must be at most 65536, not 65537 (the number of outputs on each error-file line)"},
      {{"-ferror", "four.err", "-noutputs", "2", "-table_step", "0"},
       "table_step must be greater than 0"},
      {{"-ferror", "four.err", "-noutputs", "2", "-table_step", "-2"},
       "table_step must be greater than 0"},
      {{"-ferror", "four.err", "-noutputs", "2", "-table_end", "150"},
       "nnargs: Argument -table_end has value (150.000000) out of allowed range: 0.000000 to "
       "100.000000"},
      {{"-ferror", "missing.err", "-noutputs", "2"},
       "nn_fopen: Can't open file missing.err error file: No such file or directory."},
      {{"-ferror", "empty.err", "-noutputs", "2"}, "Empty data file: empty.err"},
      {{"-noutputs", "2"},
       "nn_fopen: Can't open file reject.err error file: No such file or directory."},
      // A file written at level 1 has no outputs to rank by.
      {{"-ferror", "level1.err", "-noutputs", "2"},
       "get_err_line: Error reading from file level1.err\nToken  was not a float"},
      {{"-ferror", "class_high.err", "-noutputs", "2"},
       "reject_read_data: line 2 of class_high.err has class 2, outside -1 to 1 (-noutputs 2)"},
      {{"-ferror", "class_low.err", "-noutputs", "2"},
       "reject_read_data: line 2 of class_low.err has class -2, outside -1 to 1 (-noutputs 2)"},
      // Three outputs asked of lines that hold two.
      {{"-ferror", "four.err", "-noutputs", "3"},
       "get_err_line: Error reading from file four.err\nToken  was not a float"},
      {{"-ferror", "four.err", "-noutputs", "65536"},
       "get_err_line: Error reading from file four.err\nToken  was not a float"},
  };
  for (const Case &c : cases) {
    Result r = run(with(c.args, {"-fplot", "r.plot"}));
    EXPECT_EQ(r.status, 255) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_NE(r.err.find("\nERROR: abstainview\n----------------\n" + c.message + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "r.plot")) << c.message;
  }
  Result help = run({"-help"});
  EXPECT_EQ(help.status, 1);
  expect_text("help.err", help.err);
}

TEST_F(AbstainviewProgram, ErrorFileWrittenBySplitter) {
  // A tree cut back to three nodes gives leaf fractions as outputs.
  const std::vector<std::string> iris = {"-pathdata", TESSALY_DATA_DIR, "-pathexp", dir.string(),
                                         "-fdescribe", "iris.desc", "-finput", "iris.data",
                                         "-fparam", "iris.param", "-verbose", "0"};
  ASSERT_EQ(run_splitter(with(iris, {"-train"})), 0);
  ASSERT_EQ(run_splitter(with(iris, {"-prune_tree", "-max_nodes", "3", "-verror", "2", "-ferror",
                                     "iris.err", "-create"})),
            0);

  Result full = run_ok(with(headless("iris.err", "3"), {"-verbose", "2"}));
  expect_text("iris_v2.out", full.out);
  Result sampled = run_ok(headless("iris.err", "3"));
  expect_text("iris_v1.out", sampled.out);
  // 150 patterns, 4 errors: 2.67% before any rejection, none once every
  // pattern of the least sure leaves is refused.
  const std::string curve = red_part(decode(dir / "r.plot"));
  EXPECT_EQ(curve.substr(0, 10), "m 150 166\n");
  EXPECT_EQ(curve.substr(curve.rfind('n')), "n 598 150\n");
}

TEST_F(AbstainviewProgram, FullDiskIsFatalAndKeepsTheOldFiles) {
  full_disk::SmallDisk disk(dir / "disk", 256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  fs::copy_file(dir / "four.err", dir / "disk" / "four.err");
  program_run::write_file(dir / "disk" / "r.plot", "old plot\n");
  program_run::write_file(dir / "disk" / "reject.mac", "old export\n");
  ASSERT_TRUE(disk.fill());
  struct Case {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      // The plot file; with -mac the export, written first, fails first.
      {{}, "gsave: can't copy to file disk/r.plot: No space left on device\n"},
      {{"-mac"},
       "nn_fwrite: Can't write file disk/reject.mac to write a Mac file: No space left on "
       "device.\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    Result r = run(with(with(headless("four.err", "2"), {"-pathexp", "disk"}), c.args));
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(file("disk/r.plot"), "old plot\n");
    EXPECT_EQ(file("disk/reject.mac"), "old export\n");
    EXPECT_EQ(disk.names(), (std::vector<std::string>{"filler", "four.err", "r.plot", "reject.mac"}));
  }
}

// The rows are gathered in blocks of 2^19 lines before they are ranked: a
// file of exactly one block, and of one line more, whose last line is the
// one error (the least sure pattern), gives the table every file of n lines
// of this shape gives: all patterns with the one error, then all but the
// error, then one pattern, at thresholds 0, 0.9 and 1.
TEST_F(AbstainviewProgram, FilesOfOneRowBlockAndOneLineMore) {
  const auto table = [](int n) {
    char rows[400];
    std::snprintf(rows, sizeof rows,
                  "%10d  %10d  %10f  %10d  %10f  %10.3f  \n"
                  "%10d  %10d  %10f  %10d  %10f  %10.3f  \n"
                  "%10d  %10d  %10f  %10d  %10f  %10.3f  \n",
                  n, 0, 0.0, 1, static_cast<double>(static_cast<float>(100.0 / n)), 0.0,
                  n - 1, 1, static_cast<double>(static_cast<float>(100.0 / n)), 0, 0.0, 0.9,
                  1, n - 1, static_cast<double>(static_cast<float>((n - 1) * 100.0 / n)), 0, 0.0,
                  1.0);
    return std::string(rows);
  };
  const auto error_file = [](int n) {
    std::string text;
    text.reserve(static_cast<size_t>(n) * 44);
    char line[64];
    for (int i = 0; i < n - 1; i++) {
      std::snprintf(line, sizeof line, "%d 0 0 0 1.0000e-02 9.0000e-01 1.0000e-01 \n", i);
      text += line;
    }
    std::snprintf(line, sizeof line, "%d 1 0 1 6.4000e-01 2.0000e-01 8.0000e-01 \n", n - 1);
    return text + line;
  };
  const std::string head =
      "\n ------------------------------------------------------------------------------\n"
      " # PATTERNS # REJECTIONS  % REJECTED  # ERRORS     % ERROR    THRESHOLD  \n"
      " ----------  ----------  ----------  ----------  ----------  ---------- \n";
  // A small file of the shape: its table is the one table() gives.
  const std::string small_rows =
      "         3           0    0.000000           1   33.333332       0.000  \n"
      "         2           1   33.333332           0    0.000000       0.900  \n"
      "         1           2   66.666664           0    0.000000       1.000  \n";
  EXPECT_EQ(table(3), small_rows);
  program_run::write_file(dir / "small.err", error_file(3));
  EXPECT_EQ(run_ok(with(headless("small.err", "2"), {"-verbose", "2"})).out,
            head + small_rows + "Created file r.plot\n");
  for (const int n : {1 << 19, (1 << 19) + 1}) {
    SCOPED_TRACE(n);
    program_run::write_file(dir / "big.err", error_file(n));
    const Result r = run_ok(with(headless("big.err", "2"), {"-verbose", "2"}));
    EXPECT_EQ(r.out, head + table(n) + "Created file r.plot\n");
  }
}

// Each line's row (output and error flag, 8 bytes) is held once at the
// program's peak, beside its row pointer and 8 bytes of the sort's arrays:
// about 24 bytes a line, where a second copy of the rows took 32. Measured
// as the growth of the peak from 2^19 to 2^20 lines, which leaves out the
// program's fixed start-up.
TEST_F(AbstainviewProgram, PeakMemoryHoldsTheRowsOnce) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own memory hides the program's";
#endif
  const auto peak_kb = [this](int n) {
    FILE *fp = std::fopen((dir / "many.err").c_str(), "w");
    if (fp == nullptr) return -1L;
    for (int i = 0; i < n; i++) {
      const int output = static_cast<int>(i * 7919LL % 1000);
      std::fprintf(fp, "%d %d 0 %d %.4e %.4e %.4e \n", i, i % 2, (output < 500) != (i % 2 == 0),
                   output / 1000.0, output / 1000.0, 1.0 - output / 1000.0);
    }
    std::fclose(fp);
    const child_usage::Usage u = child_usage::run_program(
        dir.string(), ABSTAINVIEW_PROGRAM, headless("many.err", "2"), 60, 1024);
    EXPECT_EQ(u.status, 0) << u.err;
    return u.grown_kb;
  };
  const long small = peak_kb(1 << 19);
  const long large = peak_kb(1 << 20);
  const double per_line = static_cast<double>(large - small) * 1024.0 / (1 << 19);
  EXPECT_LE(per_line, 28.0) << "peak " << small << " KB at 2^19 lines, " << large << " KB at 2^20";
}

}  // namespace
