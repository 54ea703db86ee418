// Helpers for the tests of the primitives, the recorder and the XY graphs:
// decoding saved plot files, a recording fixture in "no graphics" mode and
// running code in a child process.
#ifndef TESSALY_DRAWTEST_H
#define TESSALY_DRAWTEST_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// The commands of a plot file, one text line each ("m 10 20", "t 3 \"abc\"").
Lines DecodePlotFile(const std::string &path);

// The recording trailer that every save appends.
extern const Lines kTrailer;

// A fresh temporary directory; empty on failure. RemoveTree removes it with
// everything in it.
std::string MakeTempDir();
void RemoveTree(const std::string &dir);

// Recording in "no graphics" mode inside a temporary working directory: SetUp
// runs ginit("no graphics") and ghardcopy(1); TearDown ends graphics.
class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Saves the recording under the temporary directory and returns its lines.
  Lines Saved();
  // The commands drawn since the last call (or since SetUp): what a save
  // holds between the previous save's trailer (or the opening space) and its
  // own trailer.
  Lines Drawn();

  std::string dir_;
  std::string old_cwd_;
  size_t seen_ = 1;  // lines of the recording already returned by Drawn
  int saves_ = 0;
};

// Result of a child process.
struct ChildResult {
  int status;       // exit status, -1 when it did not exit normally
  int signal;       // terminating signal, 0 when it exited
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs body in a child process (its own process group, standard input from
// input, standard output and error captured) that exits with status 0 after
// body returns. on_start, when given, runs in the parent with the child's
// process id before it is waited for. A child that stops afterwards, or runs
// longer than 30 seconds, is killed.
ChildResult RunInChild(const std::function<void()> &body, const std::string &input = "",
                       const std::function<void(pid_t)> &on_start = nullptr);

#endif
