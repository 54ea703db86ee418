// End-to-end test harness: runs a built program in a scratch directory,
// captures its stdout, stderr and exit status, and compares (masked) texts
// with expected files.
#ifndef TESTS_COMMON_PROGRAM_RUN_H
#define TESTS_COMMON_PROGRAM_RUN_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace program_run {

// The whole content of the file at path ("" when it cannot be read).
std::string read_file(const std::filesystem::path &path);

// Replaces the file at path by text.
void write_file(const std::filesystem::path &path, const std::string &text);

// base followed by more.
std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string> &more);

// Copies every regular file directly in from_dir into to_dir.
void copy_files(const std::filesystem::path &from_dir, const std::filesystem::path &to_dir);

// Replaces the file at path by a FIFO and starts a process that writes text
// into it once a reader opens it; every later open finds it empty, as a pipe
// read before is. Returns that process's id: the caller kills and reaps it
// (it ends by itself after a minute).
pid_t fifo_writer(const std::filesystem::path &path, const std::string &text);

// The mask of a program whose texts do not change from run to run: text
// itself.
std::string unmasked(const std::string &text);

// The mask of the training programs' texts: every ctime date ("Mon Dec 14
// 06:45:59 2026") becomes "<DATE>" and every CPU time "Time: 0.01 secs"
// becomes "Time: <T> secs". Anything of another shape (another number of
// decimals, say) is left as it is, so that the comparison shows it.
std::string mask_dates_and_times(const std::string &text);

// What one program run left: its exit status (-1 when it did not exit
// normally) and everything it printed on stdout and stderr.
struct Result {
  int status;
  std::string out, err;
};

// A fixture owning a fresh scratch directory per test, removed afterwards.
// The program runs in that directory under the name given; its texts are
// compared with files in expected_dir after mask has replaced what changes
// from run to run.
class ProgramTest : public ::testing::Test {
 protected:
  using Mask = std::string (*)(const std::string &);

  // program, name and actual_dir are kept as pointers: pass literals.
  ProgramTest(const char *program, const char *name, const std::filesystem::path &expected_dir,
              const char *actual_dir, Mask mask);

  // Makes the scratch directory with an empty data/ inside (the programs'
  // default data path); a failure is fatal for the test.
  void SetUp() override;
  void TearDown() override;

  // Runs the program with args (argv[0] is the name); its standard input is
  // the file input of the scratch directory, /dev/null when input is "".
  Result run(const std::vector<std::string> &args, const std::string &input = "");

  // The same, expecting exit status 0.
  Result run_ok(const std::vector<std::string> &args);

  // Starts every argument list at once (standard input /dev/null), waits for
  // all and returns their results in order.
  std::vector<Result> run_together(const std::vector<std::vector<std::string>> &runs);

  // The same, for the exit statuses alone (-1 for a run that did not exit
  // normally).
  std::vector<int> run_at_once(const std::vector<std::vector<std::string>> &runs);

  // For runs that write the same files, each run its own text in each:
  // runs every argument list alone (expecting exit status 0 and, once
  // masked, texts that differ from run to run), then all of them at once
  // eight times over. After every round each run must have succeeded and
  // each file must be the whole text of one run; at the end no hidden file
  // (a replacement written in part) may be left in the scratch directory.
  void expect_runs_at_once_leave_whole_files(const std::vector<std::vector<std::string>> &runs,
                                             const std::vector<std::string> &files);

  // Compares the masked actual text with the expected file name; a mismatch
  // leaves the masked text under the actual directory for inspection.
  void expect_text(const std::string &name, const std::string &actual);

  // Runs args three times, expecting exit status 0: with data/name a copy
  // of the file source, with data/name a FIFO fed source's text, and with
  // data/name a link to /dev/stdin, the standard input a pipe fed that text.
  // Every run must print the same text, and written() (the files the run
  // writes, say) must give the same text after each, once masked.
  void expect_fifo_runs_as_file(const std::vector<std::string> &args, const std::string &name,
                                const std::filesystem::path &source,
                                const std::function<std::string()> &written);

  // The content of a file in the scratch directory.
  std::string file(const std::string &name) const;

  // Writes the scratch directory's file name: a copy of its file source
  // with the first from replaced by to. A from that source lacks fails the
  // test (and writes nothing).
  void write_changed(const std::string &name, const std::string &source, const std::string &from,
                     const std::string &to);

  std::filesystem::path dir;

 private:
  // Starts the program on args in the scratch directory, its output going to
  // out and err; returns the process id.
  pid_t start(const std::vector<std::string> &args, const std::string &input,
              const std::filesystem::path &out, const std::filesystem::path &err);

  const char *program_;
  const char *name_;
  const std::filesystem::path expected_dir_;
  const char *actual_dir_;
  Mask mask_;
};

}  // namespace program_run

#endif  // TESTS_COMMON_PROGRAM_RUN_H
