// End-to-end test harness: scratch directories, program runs, expected texts.
#include "program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace program_run {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exactly, with no newline translation; a file that cannot be opened
// reads as an empty string.
std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// base is taken by value, so the caller's vector is left unchanged and the combined list is
// returned.
std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string> &more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

void copy_files(const fs::path &from_dir, const fs::path &to_dir) {
  // Only regular files are copied and subdirectories are skipped; copy_file with default options
  // throws when a target of that name already exists.
  for (const auto &entry : fs::directory_iterator(from_dir))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), to_dir / entry.path().filename());
}

pid_t fifo_writer(const fs::path &path, const std::string &text) {
  // Whatever is at path, an earlier file or FIFO, is removed first because mkfifo fails on an
  // existing name.
  fs::remove(path);
  if (mkfifo(path.c_str(), 0600) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    // Opening a FIFO for writing blocks until a reader opens it, so the alarm ends the writer
    // after 60 seconds if no reader ever comes.
    alarm(60);
    FILE *fp = std::fopen(path.c_str(), "w");
    if (fp == nullptr) _exit(1);
    std::fwrite(text.data(), 1, text.size(), fp);
    if (std::fclose(fp) != 0) _exit(1);
    // A reader that opens the FIFO again finds it empty, as a pipe read
    // before is, instead of waiting for a writer that never comes.
    for (;;) {
      const int fd = open(path.c_str(), O_WRONLY);
      if (fd < 0) _exit(1);
      close(fd);
    }
  }
  // The reopening loop never ends by itself, so the caller must kill and reap the writer; -1 when
  // the FIFO could not be made.
  return pid;
}

// The Mask that leaves texts as they are, for outputs with nothing that changes from run to run.
std::string unmasked(const std::string &text) { return text; }

namespace {

bool all_digits(const std::string &s, size_t from, size_t n) {
  // A range running past the end counts as not digits, so checks near the end of the text fail
  // instead of reading past it.
  if (from + n > s.size()) return false;
  for (size_t i = from; i < from + n; i++)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// s[at..] starts with one of the three-letter names run together in names.
bool name_at(const std::string &s, size_t at, const std::string &names) {
  // found % 3 keeps matches on name boundaries: in "MonTueWed", "onT" is found at 1 and rejected,
  // while "Tue" is found at 3 and accepted.
  const size_t found = names.find(s.substr(at, 3));
  return found != std::string::npos && found % 3 == 0;
}

// A ctime date such as "Mon Dec 14 06:45:59 2026" starting at s[at].
bool date_at(const std::string &s, size_t at) {
  // The ctime layout is a fixed 24 characters; a one-digit day of the month is padded with a
  // space, which is why position 8 may be a space.
  if (at + 24 > s.size()) return false;
  return name_at(s, at, "MonTueWedThuFriSatSun") && s[at + 3] == ' ' &&
         name_at(s, at + 4, "JanFebMarAprMayJunJulAugSepOctNovDec") && s[at + 7] == ' ' &&
         (s[at + 8] == ' ' || all_digits(s, at + 8, 1)) && all_digits(s, at + 9, 1) &&
         s[at + 10] == ' ' && all_digits(s, at + 11, 2) && s[at + 13] == ':' &&
         all_digits(s, at + 14, 2) && s[at + 16] == ':' && all_digits(s, at + 17, 2) &&
         s[at + 19] == ' ' && all_digits(s, at + 20, 4);
}

}  // namespace

std::string mask_dates_and_times(const std::string &text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // A date is tried first at each position; a match is replaced as a whole and the scan resumes
    // right after it.
    if (date_at(text, i)) {
      out += "<DATE>";
      i += 24;
      continue;
    }
    // "Time: 12.34 secs" becomes "Time: <T> secs", but "Time: 12.3 secs" or "Time: .34 secs" is
    // copied unchanged, since there must be at least one digit, a dot, exactly two digits and "
    // secs".
    if (text.compare(i, 6, "Time: ") == 0) {
      size_t j = i + 6;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) j++;
      if (j > i + 6 && j < text.size() && text[j] == '.' && all_digits(text, j + 1, 2) &&
          text.compare(j + 3, 5, " secs") == 0) {
        out += "Time: <T> secs";
        // j + 8 steps past the dot, the two decimals and " secs".
        i = j + 8;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

ProgramTest::ProgramTest(const char *program, const char *name, const fs::path &expected_dir,
                         const char *actual_dir, Mask mask)
    : program_(program), name_(name), expected_dir_(expected_dir), actual_dir_(actual_dir), mask_(mask) {}

void ProgramTest::SetUp() {
  // mkdtemp replaces the six X's in place with a unique suffix, so the pattern string becomes the
  // new directory's name.
  std::string pattern = (fs::temp_directory_path() / (std::string(name_) + "_test.XXXXXX")).string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir = pattern;
  // Every test gets a data directory, where expect_fifo_runs_as_file places its input.
  fs::create_directory(dir / "data");
}

void ProgramTest::TearDown() {
  // A SetUp that failed before dir was set leaves it empty, and then nothing is removed.
  if (!dir.empty()) fs::remove_all(dir);
}

pid_t ProgramTest::start(const std::vector<std::string> &args, const std::string &input,
                         const fs::path &out, const fs::path &err) {
  // An empty input gives the program /dev/null, so it never waits on the terminal; a name is taken
  // relative to dir, but an absolute one such as "/dev/fd/5" replaces dir entirely.
  const std::string in = input.empty() ? "/dev/null" : (dir / input).string();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || !std::freopen(in.c_str(), "r", stdin) ||
        !std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
      _exit(127);
    // argv[0] is name_, not the program's path, so anything the program prints from argv[0] shows
    // the same short name wherever the binary lives.
    std::vector<char *> argv{const_cast<char *>(name_)};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(program_, argv.data());
    _exit(127);
  }
  return pid;
}

Result ProgramTest::run(const std::vector<std::string> &args, const std::string &input) {
  const fs::path out = dir / "stdout.txt";
  const fs::path err = dir / "stderr.txt";
  const pid_t pid = start(args, input, out, err);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

std::vector<Result> ProgramTest::run_together(const std::vector<std::vector<std::string>> &runs) {
  std::vector<pid_t> pids;
  for (size_t i = 0; i < runs.size(); i++) {
    const std::string n = std::to_string(i);
    // Every run is started before any is waited for, so they overlap; each gets its own numbered
    // output files and /dev/null on standard input.
    pids.push_back(start(runs[i], "", dir / ("stdout" + n + ".txt"), dir / ("stderr" + n + ".txt")));
  }
  std::vector<Result> results;
  for (size_t i = 0; i < runs.size(); i++) {
    int status = 0;
    // Waiting in start order blocks on each pid in turn, and results keep the order of runs.
    waitpid(pids[i], &status, 0);
    const std::string n = std::to_string(i);
    results.push_back({WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                       read_file(dir / ("stdout" + n + ".txt")),
                       read_file(dir / ("stderr" + n + ".txt"))});
  }
  return results;
}

std::vector<int> ProgramTest::run_at_once(const std::vector<std::vector<std::string>> &runs) {
  std::vector<int> statuses;
  for (const Result &r : run_together(runs)) statuses.push_back(r.status);
  return statuses;
}

void ProgramTest::expect_runs_at_once_leave_whole_files(
    const std::vector<std::vector<std::string>> &runs, const std::vector<std::string> &files) {
  std::vector<std::set<std::string>> wholes(files.size());
  for (const std::vector<std::string> &args : runs) {
    run_ok(args);
    // Each run alone first records the one masked text that each file holds after it.
    for (size_t f = 0; f < files.size(); f++) wholes[f].insert(mask_(file(files[f])));
  }
  // Every run must leave a different text in each file, so a result of the runs at once can be
  // matched to exactly one of them.
  for (size_t f = 0; f < files.size(); f++) ASSERT_EQ(wholes[f].size(), runs.size()) << files[f];
  // In each of eight rounds the runs go at once, and every file must then equal one run's whole
  // text, not a mixture of several.
  for (int round = 0; round < 8; round++) {
    SCOPED_TRACE(round);
    for (int status : run_at_once(runs)) EXPECT_EQ(status, 0);
    for (size_t f = 0; f < files.size(); f++)
      EXPECT_EQ(wholes[f].count(mask_(file(files[f]))), 1u) << files[f] << ":\n"
                                                            << file(files[f]);
  }
  // No hidden file, with a name starting with a dot, may remain in dir after the rounds.
  for (const auto &entry : fs::directory_iterator(dir))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

Result ProgramTest::run_ok(const std::vector<std::string> &args) {
  Result r = run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return r;
}

void ProgramTest::expect_text(const std::string &name, const std::string &actual) {
  const std::string want = read_file(expected_dir_ / name);
  const std::string masked = mask_(actual);
  // Only a mismatch writes the masked actual text to actual_dir_, where it can be compared with,
  // or copied over, the expected file.
  if (masked != want) {
    fs::create_directories(actual_dir_);
    write_file(fs::path(actual_dir_) / name, masked);
  }
  EXPECT_EQ(masked, want) << name << " (actual text in " << actual_dir_ << ")";
}

void ProgramTest::expect_fifo_runs_as_file(const std::vector<std::string> &args,
                                           const std::string &name, const fs::path &source,
                                           const std::function<std::string()> &written) {
  const fs::path data = dir / "data" / name;
  fs::remove(data);  // the FIFO of an earlier call
  fs::copy_file(source, data);
  // The run on a plain copy sets the reference: its output, its errors, and what written() returns
  // after it.
  const Result from_file = run_ok(args);
  const std::string file_written = written();
  const std::string text = read_file(source);
  // The same name then becomes a FIFO fed the same bytes, so the program has to read its data as a
  // stream that cannot be reopened or sought.
  const pid_t writer = fifo_writer(data, text);
  ASSERT_GT(writer, 0);
  const Result from_fifo = run_ok(args);
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  EXPECT_EQ(mask_(from_fifo.out), mask_(from_file.out));
  // Error texts are compared without masking.
  EXPECT_EQ(from_fifo.err, from_file.err);
  EXPECT_EQ(mask_(written()), mask_(file_written));

  // A pipe on standard input, the data's name a link to /dev/stdin (as in
  // "cat file | program ... /dev/stdin"): the same once more.
  SCOPED_TRACE("a pipe on standard input");
  fs::remove(data);
  // Through the link, the program opening its data file opens its own standard input.
  fs::create_symlink("/dev/stdin", data);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t feeder = fork();
  if (feeder == 0) {
    close(ends[0]);
    alarm(60);
    // A reader that stops early leaves the rest unwritten.
    signal(SIGPIPE, SIG_DFL);
    // The whole text goes in one write, which blocks until the program has read enough of it to
    // let it through.
    _exit(write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  // The parent closes its write end so that the program sees end of file once the feeder has
  // finished.
  close(ends[1]);
  ASSERT_GT(feeder, 0);
  // The child inherits ends[0] across fork and reopens it as standard input through its /dev/fd
  // name, which start takes as is because it is absolute.
  const Result from_pipe = run(args, "/dev/fd/" + std::to_string(ends[0]));
  close(ends[0]);
  // Killing the feeder ends it when the program stopped before reading everything.
  kill(feeder, SIGKILL);
  waitpid(feeder, nullptr, 0);
  EXPECT_EQ(from_pipe.status, 0) << from_pipe.err;
  EXPECT_EQ(mask_(from_pipe.out), mask_(from_file.out));
  EXPECT_EQ(from_pipe.err, from_file.err);
  EXPECT_EQ(mask_(written()), mask_(file_written));
}

std::string ProgramTest::file(const std::string &name) const { return read_file(dir / name); }

void ProgramTest::write_changed(const std::string &name, const std::string &source,
                                const std::string &from, const std::string &to) {
  std::string text = file(source);
  // Only the first occurrence of from is replaced; when there is none, the test fails and nothing
  // is written.
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  write_file(dir / name, text.replace(at, from.size(), to));
}

}  // namespace program_run
