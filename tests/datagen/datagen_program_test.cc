// End-to-end runs of the data generators: exact lines and counts for the
// defaults, repeatability by seed, the start-up errors, and the statistics
// of large samples (class cycle, mixture proportions, means, deviations).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "get_subs.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using program_run::read_file;
using program_run::Result;

const fs::path expected_dir = fs::path(TESSALY_TEST_DATA) / "datagen" / "expected";

std::string unmasked(const std::string &text) { return text; }

// One generated data line.
struct Point {
  int cls;
  float x, y;
  std::string text;  // the line without its newline
};

// Splits the output into lines of a class and one or two values; every line
// must end with a newline.
std::vector<Point> parse(const std::string &out, int nvalues) {
  std::vector<Point> points;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    Point p{-1, 0.0f, 0.0f, line};
    const int got = nvalues == 1 ? std::sscanf(line.c_str(), "%d %f", &p.cls, &p.x)
                                 : std::sscanf(line.c_str(), "%d %f %f", &p.cls, &p.x, &p.y);
    EXPECT_EQ(got, 1 + nvalues) << line;
    points.push_back(p);
  }
  EXPECT_TRUE(out.empty() || out.back() == '\n');
  return points;
}

// Each value is written with "%.3g": formatting the value read back gives
// the same text.
bool three_digits(const std::string &token) {
  char again[32];
  std::snprintf(again, sizeof again, "%.3g", std::strtod(token.c_str(), nullptr));
  return token == again;
}

struct Moments {
  double n = 0, sum = 0, sumsq = 0;
  void add(double v) {
    n += 1;
    sum += v;
    sumsq += v * v;
  }
  double mean() const { return sum / n; }
  double sdev() const { return std::sqrt(sumsq / n - mean() * mean()); }
};

// Runs program with stdout sent to the file out_path (stderr into err);
// returns the exit status.
int run_to(const char *program, const std::vector<std::string> &args, const char *out_path,
           std::string *err) {
  char err_path[] = "/tmp/datagen_err.XXXXXX";
  const int err_fd = mkstemp(err_path);
  if (err_fd < 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    const int out_fd = open(out_path, O_WRONLY);
    if (out_fd < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) _exit(127);
    std::vector<char *> argv{const_cast<char *>(program)};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(err_fd);
  *err = read_file(err_path);
  unlink(err_path);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fatal start-up error: status 255, nothing on stdout, the unframed-name
// error block (the generators do not register) with the message.
void expect_fatal(const Result &r, const std::string &message) {
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "\nERROR: \n----------------\n" + message + "\n") << message;
}

class SpikegenProgram : public program_run::ProgramTest {
 protected:
  SpikegenProgram()
      : ProgramTest(SPIKEGEN_PROGRAM, "spikegen", expected_dir, ACTUAL_DIR, unmasked) {}
};

class BlendProgram : public program_run::ProgramTest {
 protected:
  BlendProgram() : ProgramTest(BLEND_PROGRAM, "blend", expected_dir, ACTUAL_DIR, unmasked) {}
};

// Two classes over two components far apart: class 1 is class 0 moved by
// (20, -20); component 0 (weight 0.25, deviation 0.5) at (-5, 0), component
// 1 (weight 0.75, deviation 1.5) at (5, 10).
const std::vector<std::string> two_by_two = {
    "-nclasses", "2", "-ncenters", "2", "-class_xdev", "0,20", "-class_ydev", "0,-20",
    "-center_xdev", "-5,5", "-center_ydev", "0,10", "-weights", "0.25,0.75", "-sdevs", "0.5,1.5"};

// One class, one component at (1, 2) of deviation 0.5.
const std::vector<std::string> one_centre = {
    "-nclasses", "1", "-ncenters", "1", "-class_xdev", "0", "-class_ydev", "0",
    "-center_xdev", "1", "-center_ydev", "2", "-weights", "1", "-sdevs", "0.5"};

TEST_F(SpikegenProgram, DefaultsGiveFourHundredAlternatingLines) {
  Result r = run_ok({});
  EXPECT_EQ(r.err, "");
  // The first draws of the seed 1, plus the class for class 1.
  EXPECT_EQ(r.out.substr(0, 30), "0 0.84\n1 1.39\n0 0.783\n1 1.8\n0 ");
  const std::vector<Point> points = parse(r.out, 1);
  ASSERT_EQ(points.size(), 400u);
  for (size_t i = 0; i < points.size(); i++) {
    const Point &p = points[i];
    EXPECT_EQ(p.cls, static_cast<int>(i % 2)) << p.text;
    EXPECT_GE(p.x, static_cast<float>(p.cls)) << p.text;
    EXPECT_LE(p.x, static_cast<float>(p.cls + 1)) << p.text;
    EXPECT_TRUE(three_digits(p.text.substr(2))) << p.text;
  }
}

TEST_F(SpikegenProgram, LineCountIsWholePassesOverTheClasses) {
  struct Case {
    const char *npatterns, *noutputs;
    size_t lines;
  } cases[] = {{"5", "2", 4}, {"7", "3", 6}, {"2", "3", 0}, {"1", "1", 1}, {"-4", "2", 0}};
  for (const Case &c : cases) {
    Result r = run_ok({"-npatterns", c.npatterns, "-noutputs", c.noutputs});
    const std::vector<Point> points = parse(r.out, 1);
    ASSERT_EQ(points.size(), c.lines) << c.npatterns << " " << c.noutputs;
    const int nclasses = std::atoi(c.noutputs);
    for (size_t i = 0; i < points.size(); i++) EXPECT_EQ(points[i].cls, static_cast<int>(i) % nclasses);
  }
}

TEST_F(SpikegenProgram, UniformOverOneUnitPerClass) {
  constexpr int kClasses = 4;
  Result r = run_ok({"-npatterns", "100000", "-noutputs", "4", "-seed", "7"});
  const std::vector<Point> points = parse(r.out, 1);
  ASSERT_EQ(points.size(), 100000u);
  Moments m[kClasses];
  std::vector<int> tenths(kClasses * 10, 0);
  for (const Point &p : points) {
    ASSERT_TRUE(p.cls >= 0 && p.cls < kClasses) << p.text;
    ASSERT_GE(p.x, static_cast<float>(p.cls)) << p.text;
    ASSERT_LE(p.x, static_cast<float>(p.cls + 1)) << p.text;
    m[p.cls].add(p.x);
    // The values are printed to hundredths: bin them so that 1.3 counts as
    // 1.3 whatever the float reading of it.
    const int tenth = static_cast<int>((static_cast<double>(p.x) - p.cls) * 10.0 + 1e-4);
    tenths[p.cls * 10 + std::min(9, tenth)]++;
  }
  for (int j = 0; j < kClasses; j++) {
    EXPECT_EQ(m[j].n, 25000.0);
    EXPECT_NEAR(m[j].mean(), j + 0.5, 0.01) << j;
    EXPECT_NEAR(m[j].sdev(), std::sqrt(1.0 / 12.0), 0.005) << j;
    for (int t = 0; t < 10; t++) EXPECT_NEAR(tenths[j * 10 + t], 2500, 250) << j << " " << t;
  }
}

TEST_F(BlendProgram, OneCentreGivesTwoHundredPointsAroundIt) {
  Result r = run_ok(one_centre);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.substr(0, 37), "0 1.14 2.29\n0 1.08 1.25\n0 0.682 2.55\n");
  const std::vector<Point> points = parse(r.out, 2);
  ASSERT_EQ(points.size(), 200u);
  Moments x, y;
  for (const Point &p : points) {
    EXPECT_EQ(p.cls, 0);
    x.add(p.x);
    y.add(p.y);
    std::istringstream tokens(p.text);
    std::string cls, tx, ty;
    tokens >> cls >> tx >> ty;
    EXPECT_TRUE(three_digits(tx) && three_digits(ty)) << p.text;
  }
  EXPECT_NEAR(x.mean(), 1.0, 0.15);
  EXPECT_NEAR(y.mean(), 2.0, 0.15);
  EXPECT_NEAR(x.sdev(), 0.5, 0.1);
  EXPECT_NEAR(y.sdev(), 0.5, 0.1);
}

TEST_F(BlendProgram, EveryPointDrawsItsComponentThenXThenY) {
  // Per point, one weighted choice and then the two Gaussian coordinates,
  // class by class within each pass (lines worked out apart from the
  // program from the seed-1 sequence). A choice made once per pass for all
  // classes keeps every statistic above but gives other lines.
  std::vector<std::string> args = two_by_two;
  args.insert(args.end(), {"-npatterns", "3"});
  Result r = run_ok(args);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "0 5.42 10.9\n1 15.1 -20.8\n0 4.05 11.7\n1 24.7 -12.3\n0 -4.45 0.183\n1 27.3 -9.99\n");
}

TEST_F(BlendProgram, MixtureProportionsMeansAndDeviations) {
  std::vector<std::string> args = two_by_two;
  args.insert(args.end(), {"-npatterns", "20000", "-seed", "3"});
  Result r = run_ok(args);
  const std::vector<Point> points = parse(r.out, 2);
  ASSERT_EQ(points.size(), 40000u);
  const float class_dx[2] = {0, 20}, class_dy[2] = {0, -20};
  const float centre_x[2] = {-5, 5}, centre_y[2] = {0, 10}, sdev[2] = {0.5f, 1.5f};
  Moments mx[2][2], my[2][2];
  for (size_t i = 0; i < points.size(); i++) {
    const Point &p = points[i];
    ASSERT_EQ(p.cls, static_cast<int>(i % 2)) << p.text;
    // The components lie about 14 units apart: the nearer one drew the point.
    const float dx = p.x - class_dx[p.cls], dy = p.y - class_dy[p.cls];
    const int g = std::hypot(dx - centre_x[0], dy - centre_y[0]) <
                          std::hypot(dx - centre_x[1], dy - centre_y[1])
                      ? 0
                      : 1;
    mx[p.cls][g].add(p.x);
    my[p.cls][g].add(p.y);
  }
  for (int j = 0; j < 2; j++) {
    EXPECT_NEAR(mx[j][0].n / 20000.0, 0.25, 0.015) << "class " << j;
    for (int g = 0; g < 2; g++) {
      EXPECT_NEAR(mx[j][g].mean(), class_dx[j] + centre_x[g], 0.06) << j << " " << g;
      EXPECT_NEAR(my[j][g].mean(), class_dy[j] + centre_y[g], 0.06) << j << " " << g;
      EXPECT_NEAR(mx[j][g].sdev(), sdev[g], 0.05 * sdev[g]) << j << " " << g;
      EXPECT_NEAR(my[j][g].sdev(), sdev[g], 0.05 * sdev[g]) << j << " " << g;
    }
  }
}

TEST_F(BlendProgram, WeightsBelowOneFallBackToTheLastComponent) {
  // Half of the draws reach no component: they take component 1, so every
  // point still lies near a real centre and the count and cycle hold.
  std::vector<std::string> args = two_by_two;
  args[13] = "0.5,0";
  args.insert(args.end(), {"-npatterns", "2000"});
  Result r = run_ok(args);
  EXPECT_NE(r.err.find("random_select: probabilities don't sum to 1.0"), std::string::npos);
  const std::vector<Point> points = parse(r.out, 2);
  ASSERT_EQ(points.size(), 4000u);
  int last = 0;
  for (size_t i = 0; i < points.size(); i++) {
    const Point &p = points[i];
    ASSERT_EQ(p.cls, static_cast<int>(i % 2));
    const float dx = p.x - (p.cls == 0 ? 0.0f : 20.0f), dy = p.y - (p.cls == 0 ? 0.0f : -20.0f);
    const bool near0 = std::hypot(dx + 5.0f, dy) < 3.0f;
    const bool near1 = std::hypot(dx - 5.0f, dy - 10.0f) < 7.5f;
    ASSERT_TRUE(near0 || near1) << p.text;
    if (near1) last++;
  }
  EXPECT_NEAR(last / 4000.0, 0.5, 0.04);
}

TEST_F(BlendProgram, OutputIsReadAsClassData) {
  std::vector<std::string> args = two_by_two;
  args.insert(args.end(), {"-npatterns", "50"});
  Result r = run_ok(args);
  program_run::write_file(dir / "blend.data", r.out);
  FILE *fp = std::fopen((dir / "blend.data").c_str(), "r");
  ASSERT_NE(fp, nullptr);
  const std::vector<Point> points = parse(r.out, 2);
  float input[2];
  for (const Point &p : points) {
    ASSERT_EQ(get_class_line(fp, "blend.data", input, 2, 0, nullptr, 0), p.cls);
    EXPECT_EQ(input[0], p.x);
    EXPECT_EQ(input[1], p.y);
  }
  EXPECT_EQ(get_class_line(fp, "blend.data", input, 2, 0, nullptr, 0), -1);
  std::fclose(fp);
}

TEST(Datagen, SameSeedRepeatsAnotherSeedChanges) {
  struct Case {
    const char *program;
    std::vector<std::string> args;
  } cases[] = {{SPIKEGEN_PROGRAM, {}}, {BLEND_PROGRAM, two_by_two}};
  for (const Case &c : cases) {
    std::vector<std::string> outputs;
    for (const char *seed : {"5", "5", "6"}) {
      char out_path[] = "/tmp/datagen_out.XXXXXX";
      const int fd = mkstemp(out_path);
      ASSERT_GE(fd, 0);
      close(fd);
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"-seed", seed});
      std::string err;
      EXPECT_EQ(run_to(c.program, args, out_path, &err), 0) << err;
      outputs.push_back(read_file(out_path));
      unlink(out_path);
    }
    EXPECT_FALSE(outputs[0].empty());
    EXPECT_EQ(outputs[0], outputs[1]) << c.program;
    EXPECT_NE(outputs[0], outputs[2]) << c.program;
    EXPECT_EQ(std::count(outputs[0].begin(), outputs[0].end(), '\n'),
              std::count(outputs[2].begin(), outputs[2].end(), '\n'));
  }
}

TEST_F(BlendProgram, StartUpErrors) {
  // Replaces the value of one flag of the complete two-component set.
  auto with_value = [](const std::string &flag, const std::string &value) {
    std::vector<std::string> args = two_by_two;
    for (size_t i = 0; i + 1 < args.size(); i++)
      if (args[i] == flag) args[i + 1] = value;
    return args;
  };
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "wrong number of floats in class_xdev. need 2. have 0.000000"},
      {with_value("-class_xdev", "1,2,3"), "wrong number of floats in class_xdev. need 2. have 3.000000"},
      {with_value("-class_ydev", "1"), "wrong number of floats in class_ydev"},
      {with_value("-center_xdev", "1"), "wrong number of floats in center_xdev, need 2, have 1.000000"},
      {with_value("-center_xdev", "1,2,3"), "wrong number of floats in center_xdev, need 2, have 3.000000"},
      {with_value("-center_ydev", "1,2,3"), "wrong number of floats in center_ydev"},
      {with_value("-weights", "1"), "wrong number of floats in weights"},
      {with_value("-sdevs", "1"), "wrong number of floats in sdevs"},
      {with_value("-ncenters", "0"), "blend: ncenters must be at least 1"},
      {with_value("-nclasses", "0"), "blend: nclasses must be at least 1"},
      {with_value("-nclasses", "-1"), "blend: nclasses must be at least 1"},
      // Empty lists would match a count of 0 and pass the list checks.
      {{"-ncenters", "0", "-nclasses", "0"}, "blend: nclasses must be at least 1"},
  };
  for (const Case &c : cases) expect_fatal(run(c.args), c.message);
}

TEST_F(SpikegenProgram, StartUpErrors) {
  for (const char *n : {"0", "-3"}) expect_fatal(run({"-noutputs", n}), "spikegen: noutputs must be at least 1");
}

TEST(Datagen, HelpPrintsTheOptionTable) {
  struct Case {
    const char *program, *expected;
  } cases[] = {{BLEND_PROGRAM, "blend_help.err"}, {SPIKEGEN_PROGRAM, "spikegen_help.err"}};
  for (const Case &c : cases) {
    std::string err;
    EXPECT_EQ(run_to(c.program, {"-help"}, "/dev/null", &err), 1);
    EXPECT_EQ(err, read_file(expected_dir / c.expected)) << c.program;
  }
}

TEST(Datagen, AWriteFailureIsFatal) {
  struct Case {
    const char *program;
    std::vector<std::string> args;
    const char *message;
  } cases[] = {{SPIKEGEN_PROGRAM, {}, "spikegen: error writing to standard output"},
               {BLEND_PROGRAM, two_by_two, "blend: error writing to standard output"},
               // Output of many blocks: the first block's write fails.
               {SPIKEGEN_PROGRAM, {"-npatterns", "100000"}, "spikegen: error writing to standard output"}};
  for (const Case &c : cases) {
    std::string err;
    EXPECT_EQ(run_to(c.program, c.args, "/dev/full", &err), 255) << c.program;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

// Every per-class and per-component list of blend, one value short and one
// value over, each with its own message; the set with the right lengths runs.
TEST_F(BlendProgram, ListsOfTheWrongLengthAreRefused) {
  const struct {
    const char *flag;
    std::string shorter, longer;  // the messages
  } lists[] = {
      {"-class_xdev", "wrong number of floats in class_xdev. need 2. have 1.000000",
       "wrong number of floats in class_xdev. need 2. have 3.000000"},
      {"-class_ydev", "wrong number of floats in class_ydev", "wrong number of floats in class_ydev"},
      {"-center_xdev", "wrong number of floats in center_xdev, need 2, have 1.000000",
       "wrong number of floats in center_xdev, need 2, have 3.000000"},
      {"-center_ydev", "wrong number of floats in center_ydev",
       "wrong number of floats in center_ydev"},
      {"-weights", "wrong number of floats in weights", "wrong number of floats in weights"},
      {"-sdevs", "wrong number of floats in sdevs", "wrong number of floats in sdevs"},
  };
  for (const auto &l : lists) {
    std::vector<std::string> args = two_by_two;
    const auto value = std::find(args.begin(), args.end(), l.flag) + 1;
    ASSERT_LT(value, args.end()) << l.flag;
    const std::string right = *value;
    *value = "0.5";
    expect_fatal(run(args), l.shorter);
    *value = right + ",0.5";
    expect_fatal(run(args), l.longer);
  }
  EXPECT_EQ(run(two_by_two).status, 0);
}

}  // namespace
