// The programs' output files and reports, end to end: a replaced file keeps
// what the user set up (access lists included) and gives no one more access,
// a file the user may not write or replace is refused before the work, a
// link is written through unless another user planted it in a shared
// folder, a descriptor's name is written through the descriptor, a signal
// leaves no temporary file, runs appending to one error file at once leave
// every line whole, and a report that cannot be written is a failure.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "full_disk.h"
#include "outfile_fixture.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using program_run::read_file;
using program_run::write_file;
using outfile_fixture::kNobody;
using outfile_fixture::Scratch;

const std::string kBin = TESSALY_BIN;
const std::string kData = TESSALY_DATA_DIR;

// Where a run's standard output goes.
enum class Output {
  kFile,        // out.txt in the run's folder
  kFull,        // /dev/full
  kClosed,      // no standard output at all
  kFirstByte,   // a pipe whose reader takes one byte and goes, as head -c1
  kPipe,        // a pipe read to its end, as cat; what it took lands in out.txt
};

struct Invocation {
  std::vector<std::string> argv;  // argv[0] is the program's name in the build
  Output output = Output::kFile;
  bool as_nobody = false;         // as the user nobody when the tests run as root
  long file_size_limit = -1;      // bytes, as ulimit -f; -1 for none
  bool ignore_file_size_signal = false;
  unsigned seconds = 0;           // ended by SIGALRM after so long; 0 for no limit
  // Descriptors of the test handed to the run: (the test's, the run's
  // number). The run gets no other descriptor beyond 0, 1 and 2.
  std::vector<std::pair<int, int>> handed = {};
};

struct Outcome {
  int status;  // as the shell shows it: the exit status, or 128 + the signal
  std::string out, err;
};

// Runs a program in dir.
Outcome run_in(const std::string &dir, const Invocation &run) {
  int pipe_fds[2] = {-1, -1};
  const bool piped = run.output == Output::kFirstByte || run.output == Output::kPipe;
  if (piped && pipe(pipe_fds) != 0) return {-1, "", ""};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    int out = -1;
    switch (run.output) {
      case Output::kFile: out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666); break;
      case Output::kFull: out = open("/dev/full", O_WRONLY); break;
      case Output::kClosed: break;
      case Output::kFirstByte:
      case Output::kPipe: out = pipe_fds[1]; close(pipe_fds[0]); break;
    }
    const int in = open("/dev/null", O_RDONLY);
    if (err < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(err, 2);
    if (out >= 0) {
      dup2(out, 1);
      if (out != 1) close(out);
    } else {
      close(1);
    }
    if (run.file_size_limit >= 0) {
      const struct rlimit limit = {static_cast<rlim_t>(run.file_size_limit),
                                   static_cast<rlim_t>(run.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
      const struct rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
    }
    if (run.ignore_file_size_signal) signal(SIGXFSZ, SIG_IGN);
    for (const auto &[from, to] : run.handed) {
      if (from == to) fcntl(to, F_SETFD, 0);
      else dup2(from, to);
    }
    for (int fd = 3; fd < 1024; fd++)
      if (std::none_of(run.handed.begin(), run.handed.end(),
                       [fd](const std::pair<int, int> &h) { return h.second == fd; }))
        close(fd);
    if (run.seconds > 0) alarm(run.seconds);
    if (run.as_nobody && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(126);
    const std::string path = kBin + "/" + run.argv[0];
    std::vector<char *> argv;
    for (const std::string &a : run.argv) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  if (run.output == Output::kFirstByte) {
    close(pipe_fds[1]);
    char byte;
    if (read(pipe_fds[0], &byte, 1) < 0) byte = 0;
    close(pipe_fds[0]);
  }
  if (run.output == Output::kPipe) {
    close(pipe_fds[1]);
    std::string taken;
    char buf[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) taken.append(buf, n);
    close(pipe_fds[0]);
    write_file(dir + "/out.txt", taken);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const int shown = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return {shown, read_file(dir + "/out.txt"), read_file(dir + "/err.txt")};
}

// A folder with the iris sample, a trained tree and a trained clustering
// model, in which the programs run.
class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *name : {"iris.desc", "iris.data"})
      fs::copy_file(kData + "/" + name, dir() + "/" + name);
    ASSERT_EQ(run({"splitter", "-train", "-pathdata", ".", "-fdescribe", "iris.desc", "-finput",
                   "iris.data", "-fparam", "tree.param"})
                  .status,
              0);
  }

  const std::string &dir() const { return scratch_.path(); }
  std::string path(const std::string &name) const { return dir() + "/" + name; }

  Outcome run(std::vector<std::string> argv, Output output = Output::kFile) {
    return run_in(dir(), {std::move(argv), output});
  }
  Outcome run_as(const Invocation &r) { return run_in(dir(), r); }

  // A two-class data set of n patterns per class from the mixture generator,
  // as name.data with name.desc.
  void make_data(const std::string &name, int n) {
    Outcome r = run({"blend", "-nclasses", "2", "-ncenters", "2", "-class_xdev", "0,1.5",
                     "-class_ydev", "0,0", "-center_xdev", "0,3", "-center_ydev", "0,2", "-weights",
                     "0.6,0.4", "-sdevs", "0.7,0.7", "-npatterns", std::to_string(n)});
    ASSERT_EQ(r.status, 0) << r.err;
    write_file(path(name + ".data"), r.out);
    write_file(path(name + ".desc"), "describe -class -ninputs 2 -noutputs 2\n");
  }

  Scratch scratch_;
};

const std::vector<std::string> kIris = {"-pathdata", ".", "-fdescribe", "iris.desc", "-finput",
                                        "iris.data"};

std::vector<std::string> args(std::vector<std::string> head, const std::vector<std::string> &tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

struct stat stat_of(const std::string &path) {
  struct stat info = {};
  stat(path.c_str(), &info);
  return info;
}

// What the user set up for an output file, kept by the run that replaces it.
TEST_F(OutputFiles, ReplacedFilesKeepModeOwnerAndGroup) {
  const bool root = geteuid() == 0;
  struct Case {
    const char *what;
    std::string file;
    mode_t mode;
    bool nobodys;  // the file belongs to nobody (the tests as root)
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"private clustering model", "m.param", 0600, false,
       args({"vanguard", "-train", "-fparam", "m.param"}, kIris)},
      {"another user's private model", "m.param", 0600, true,
       args({"vanguard", "-train", "-fparam", "m.param"}, kIris)},
      {"group-readable tree", "t.param", 0640, true,
       args({"splitter", "-train", "-fparam", "t.param"}, kIris)},
      {"private error file of a test run", "e.err", 0600, false,
       args({"splitter", "-fparam", "tree.param", "-verror", "2", "-ferror", "e.err", "-create"},
            kIris)},
      {"private saved plot", "reject.plot", 0600, false,
       {"abstainview", "-ferror", "e.err", "-noutputs", "3", "-no_graphics"}},
      {"private export", "reject.mac", 0600, false,
       {"abstainview", "-ferror", "e.err", "-noutputs", "3", "-no_graphics", "-mac"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.nobodys && !root) continue;
    write_file(path(c.file), "old\n");
    chmod(path(c.file).c_str(), c.mode);
    if (c.nobodys) {
      ASSERT_EQ(chown(path(c.file).c_str(), kNobody, kNobody), 0);
    }
    const struct stat before = stat_of(path(c.file));
    const Outcome r = run(c.argv);
    ASSERT_EQ(r.status, 0) << r.err;
    const struct stat after = stat_of(path(c.file));
    EXPECT_NE(read_file(path(c.file)), "old\n");
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
  }
  EXPECT_EQ(scratch_.hidden_files(), std::vector<std::string>{});
}

// Run as an ordinary user: a model its owner has write-protected is refused
// as writing it in place would be, and a folder the user may not write is
// named as the cause. The old model stays as it was.
TEST_F(OutputFiles, WhatTheUserMayNotWriteIsRefusedWithTheCause) {
  struct Case {
    const char *what;
    const char *folder;  // under the scratch folder, made 0555 when not "."
    mode_t mode;         // of the old model
    const char *message;
  };
  const Case cases[] = {
      {"write-protected model", ".", 0444,
       "nn_fopen: Can't open file ./m.param for write of model file: Permission denied."},
      {"model in a folder that is not writable", "ro2", 0644,
       "nn_fopen: Can't open file ro2/m.param for write of model file: can't create a file in "
       "folder ro2: Permission denied."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string model = path(std::string(c.folder) + "/m.param");
    fs::create_directories(path(c.folder));
    write_file(model, "old model\n");
    chmod(model.c_str(), c.mode);
    if (std::string(c.folder) != ".") chmod(path(c.folder).c_str(), 0555);
    scratch_.give_to_nobody();
    Invocation r{args({"vanguard", "-train", "-pathexp", c.folder, "-fparam", "m.param"}, kIris)};
    r.as_nobody = true;
    const Outcome o = run_as(r);
    EXPECT_EQ(o.status, 255);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(read_file(model), "old model\n");
    EXPECT_EQ(stat_of(model).st_mode & 07777, c.mode);
  }
}

TEST_F(OutputFiles, LinkToAModelNotMadeYetIsWrittenThrough) {
  fs::create_directory(path("store"));
  ASSERT_EQ(symlink("store/run7.param", path("current.param").c_str()), 0);
  const Outcome r = run(args({"vanguard", "-train", "-fparam", "current.param"}, kIris));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(path("current.param")));
  EXPECT_NE(read_file(path("store/run7.param")).find("normalization data"), std::string::npos);
  // The model reads back through the link.
  EXPECT_EQ(run(args({"vanguard", "-fparam", "current.param"}, kIris)).status, 0);
}

// A model named through a chain of links in the run's own folder: 40 links
// are followed to the model, one more stops the run naming the loop, and
// the old model stays.
TEST_F(OutputFiles, ChainOfLinksToTheModelIsFollowedUpToTheSystemsLimit) {
  const struct {
    int links;
    int status;
    const char *message;
  } cases[] = {
      {40, 0, ""},
      {41, 255,
       "nn_fopen: Can't open file ./link0 for write of model file: Too many levels of symbolic "
       "links.\n"},
  };
  ASSERT_EQ(chmod(dir().c_str(), 0700), 0);
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.links) + " links");
    write_file(path("m.param"), "old model\n");
    for (int i = 0; i < c.links; i++) {
      const std::string link = path("link" + std::to_string(i));
      unlink(link.c_str());
      const std::string next = i + 1 < c.links ? "link" + std::to_string(i + 1) : "m.param";
      ASSERT_EQ(symlink(next.c_str(), link.c_str()), 0);
    }
    const Outcome r = run(args({"vanguard", "-train", "-fparam", "link0"}, kIris));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    const std::string model = read_file(path("m.param"));
    if (c.status == 0)
      EXPECT_NE(model.find("normalization data"), std::string::npos);
    else
      EXPECT_EQ(model, "old model\n");
    EXPECT_TRUE(fs::is_symlink(path("link0")));
  }
  EXPECT_EQ(scratch_.hidden_files(), std::vector<std::string>{});
}

// A run ended by the file-size limit of its shell or by the reader of its
// report going away ends by that signal and leaves no temporary file.
TEST_F(OutputFiles, SignalsEndTheRunAndLeaveNoTemporaryFile) {
  make_data("big", 10000);
  write_file(path("m.param"), "old model\n");
  Invocation limited{{"vanguard", "-train", "-pathdata", ".", "-fdescribe", "big.desc", "-finput",
               "big.data", "-delta", "0", "-fparam", "m.param"}};
  limited.file_size_limit = 100 * 1024;
  Outcome r = run_as(limited);
  EXPECT_EQ(r.status, 128 + SIGXFSZ) << r.err;
  EXPECT_EQ(read_file(path("m.param")), "old model\n");
  EXPECT_EQ(scratch_.hidden_files(), std::vector<std::string>{});
  // With the signal ignored the failed write itself is the fatal error.
  limited.ignore_file_size_signal = true;
  r = run_as(limited);
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("nn_fwrite: Can't write file ./m.param for write of model file: File too "
                       "large."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_file(path("m.param")), "old model\n");
  EXPECT_EQ(scratch_.hidden_files(), std::vector<std::string>{});

  fs::create_directory(path("pipe"));
  r = run(args({"splitter", "-cross_valid", "10", "-pathexp", "pipe", "-fparam", "cv.param",
                "-verror", "3", "-ferror", "cv.err", "-create", "-verbose", "3"},
               kIris),
          Output::kFirstByte);
  EXPECT_EQ(r.status, 128 + SIGPIPE) << r.err;
  EXPECT_EQ(scratch_.hidden_files("pipe"), std::vector<std::string>{});
}

// The fields of an error-file line at level 3 for two inputs and two classes:
// trial, desired class, class, error flag, cost, two outputs, two inputs.
bool whole_line(const std::string &line) {
  std::istringstream in(line);
  std::string word;
  int words = 0;
  while (in >> word) words++;
  return words == 9 && line.back() == ' ';
}

TEST_F(OutputFiles, RunsAppendingAtOnceLeaveEveryLineWhole) {
  make_data("mix", 5000);
  ASSERT_EQ(run({"splitter", "-train", "-pathdata", ".", "-fdescribe", "mix.desc", "-finput",
                 "mix.data", "-fparam", "mix.param"})
                .status,
            0);
  const std::vector<std::string> test = {"splitter",  "-pathdata", ".", "-fdescribe", "mix.desc",
                                         "-finput",   "mix.data",  "-fparam",  "mix.param",
                                         "-verror",   "3",         "-ferror",  "app.err"};
  constexpr int kRuns = 4;
  for (int round = 0; round < 3; round++) {
    std::vector<pid_t> pids;
    std::fflush(nullptr);
    for (int i = 0; i < kRuns; i++) {
      const pid_t pid = fork();
      if (pid == 0) {
        const Outcome o = run_in(dir(), {test});
        _exit(o.status);
      }
      pids.push_back(pid);
    }
    for (pid_t pid : pids) {
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
  }
  std::istringstream in(read_file(path("app.err")));
  int lines = 0, broken = 0;
  for (std::string line; std::getline(in, line); lines++)
    if (!whole_line(line)) broken++;
  EXPECT_EQ(lines, 3 * kRuns * 10000);
  EXPECT_EQ(broken, 0);
  const Outcome r = run({"abstainview", "-ferror", "app.err", "-noutputs", "2", "-no_graphics"});
  EXPECT_EQ(r.status, 0) << r.err;
}

// Every program that prints a report fails when the report is lost.
TEST_F(OutputFiles, ReportThatCannotBeWrittenIsAFailure) {
  ASSERT_EQ(run(args({"splitter", "-fparam", "tree.param", "-verror", "2", "-ferror", "e.err",
                      "-create"},
                     kIris))
                .status,
            0);
  const std::vector<std::vector<std::string>> runs = {
      args({"splitter", "-cross_valid", "5", "-fparam", "cv.param"}, kIris),
      args({"splitter", "-fparam", "tree.param"}, kIris),
      args({"splitter", "-train", "-fparam", "t2.param"}, kIris),
      args({"vanguard", "-cross_valid", "5", "-fparam", "vcv.param"}, kIris),
      args({"vanguard", "-train", "-fparam", "v.param"}, kIris),
      args({"subsetsearch", "-cross_valid", "3"}, kIris),
      {"abstainview", "-ferror", "e.err", "-noutputs", "3", "-no_graphics"},
      {"bellview", "-fparam", kData + "/iris_gauss.param", "-fdescribe", kData + "/iris.desc",
       "-no_graphics", "-fplot", "g.plot"},
  };
  const struct {
    Output output;
    const char *reason;
  } outputs[] = {{Output::kFull, "No space left on device"},
                 {Output::kClosed, "Bad file descriptor"}};
  for (const auto &argv : runs) {
    for (const auto &o : outputs) {
      SCOPED_TRACE(argv[0] + " " + argv[1] + " " + o.reason);
      const Outcome r = run(argv, o.output);
      EXPECT_EQ(r.status, 255);
      EXPECT_NE(r.err.find(std::string("error writing to standard output: ") + o.reason),
                std::string::npos)
          << r.err;
    }
  }
  // A closed standard output does not send the report into a file the run
  // writes.
  const Outcome r = run(args({"splitter", "-cross_valid", "5", "-fparam", "cv.param", "-verror",
                              "1", "-ferror", "cv.err"},
                             kIris),
                        Output::kClosed);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(read_file(path("cv.err")).find("Confusion"), std::string::npos);
}

// The graphics library's fatal errors name the program and its command line,
// as every other fatal error does.
TEST_F(OutputFiles, PlotThatCannotBeSavedNamesProgramAndCommandLine) {
  ASSERT_EQ(run(args({"splitter", "-fparam", "tree.param", "-verror", "2", "-ferror", "e.err",
                      "-create"},
                     kIris))
                .status,
            0);
  const Outcome r = run({"abstainview", "-ferror", "e.err", "-noutputs", "3", "-no_graphics",
                         "-fplot", "no/such/dir/r.plot"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err,
            "\nERROR: abstainview\n----------------\ngsave: can't copy to file no/such/dir/r.plot: "
            "can't create a file in folder no/such/dir: No such file or directory\n"
            "\nCOMMAND LINE WAS:\n------------------\nabstainview -ferror e.err -noutputs 3 "
            "-no_graphics -fplot no/such/dir/r.plot\n");
}

// A write that fails on a full disk says why.
TEST_F(OutputFiles, FullDiskNamesTheReason) {
  full_disk::SmallDisk disk(path("disk"), 256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  write_file(path("disk/m.param"), "old model\n");
  ASSERT_TRUE(disk.fill());
  const Outcome r = run(args({"splitter", "-train", "-pathexp", "disk", "-fparam", "m.param"}, kIris));
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("nn_fwrite: Can't write file disk/m.param for write of model file: No space "
                       "left on device."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_file(path("disk/m.param")), "old model\n");
  EXPECT_EQ(disk.names(), (std::vector<std::string>{"filler", "m.param"}));
}

// An error file appended to on a disk that fills in the middle of the run
// ends in a whole line: the part of the line the disk cut is taken back, so
// that the next run's first line does not join it.
TEST_F(OutputFiles, AppendThatFillsTheDiskEndsInAWholeLine) {
  full_disk::SmallDisk disk(path("disk"), 256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  const std::string errors = path("disk/e.err");
  write_file(errors, "an earlier run's line\n");
  ASSERT_TRUE(disk.fill());
  // Room for a few kilobytes: the run's first lines fit, the disk fills
  // within a later one.
  const struct stat filler = stat_of(path("disk/filler"));
  ASSERT_EQ(truncate(path("disk/filler").c_str(), filler.st_size - 6000), 0);
  const Outcome r = run(args({"splitter", "-fparam", "../tree.param", "-verror", "3", "-pathexp",
                              "disk", "-ferror", "e.err"},
                             kIris));
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  const std::string written = read_file(errors);
  ASSERT_GT(written.size(), std::string("an earlier run's line\n").size() + 100);
  EXPECT_EQ(written.back(), '\n');
  std::istringstream in(written);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "an earlier run's line");
  // trial, desired class, class, error flag, cost, three outputs, four inputs
  for (; std::getline(in, line);) {
    std::istringstream words(line);
    int n = 0;
    for (std::string w; words >> w;) n++;
    EXPECT_EQ(n, 12) << line;
  }
}

// ---- shared folders, access lists and descriptors ---------------------------------

constexpr uid_t kDaemon = 1;  // a third user, neither root nor nobody
constexpr gid_t kStaff = 50;  // a group that nobody is not in

// A link that another user planted in a shared temporary folder does not
// send the output elsewhere; the user's own links and those of the folder's
// owner are followed, at every step of a chain.
TEST_F(OutputFiles, LinkInAStickyFolderIsFollowedOnlyWhenItsOwnerIsTrusted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make links of other users";
  enum Owner { kRunner, kFolderOwner, kThird };
  struct Case {
    const char *what;
    bool as_nobody;
    Owner owner;          // of st/link
    const char *target;   // of st/link; st/evil, a third user's, leads to ../home/victim
    const char *refused;  // the link the refusal names, "" when followed
  };
  const Case cases[] = {
      {"another user's link to root's model", false, kThird, "../home/victim", "st/link"},
      {"another user's dangling link, run by root", false, kThird, "../home/new.param", "st/link"},
      {"another user's link, run by nobody", true, kThird, "../home/victim", "st/link"},
      {"the user's own link to another user's", false, kRunner, "evil", "st/evil"},
      {"the user's own link, run by root", false, kRunner, "../home/victim", ""},
      {"the user's own link, run by nobody", true, kRunner, "../home/victim", ""},
      {"the folder owner's link, run by nobody", true, kFolderOwner, "../home/victim", ""},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string at = "case" + std::to_string(n++);
    const uid_t runner = c.as_nobody ? kNobody : 0;
    const uid_t owner = c.owner == kRunner ? runner : c.owner == kThird ? kDaemon : 0;
    fs::create_directories(path(at + "/st"));
    fs::create_directories(path(at + "/home"));
    chmod(path(at + "/st").c_str(), 01777);
    const std::string victim = path(at + "/home/victim");
    write_file(victim, "secret model\n");
    chmod(victim.c_str(), 0600);
    ASSERT_EQ(chown(path(at + "/home").c_str(), runner, runner), 0);
    ASSERT_EQ(chown(victim.c_str(), runner, runner), 0);
    const std::string link = path(at + "/st/link"), evil = path(at + "/st/evil");
    ASSERT_EQ(symlink(c.target, link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), owner, owner), 0);
    ASSERT_EQ(symlink("../home/victim", evil.c_str()), 0);
    ASSERT_EQ(lchown(evil.c_str(), kDaemon, kDaemon), 0);

    Invocation r{args({"vanguard", "-train", "-pathexp", at + "/st", "-fparam", "link"}, kIris)};
    r.as_nobody = c.as_nobody;
    const Outcome o = run_as(r);
    if (c.refused[0] != '\0') {
      EXPECT_EQ(o.status, 255);
      EXPECT_NE(o.err.find("nn_fopen: Can't open file " + at + "/st/link for write of model file: "
                           "symbolic link " + at + "/" + c.refused +
                           " is not followed, as it lies in a sticky world-writable folder and "
                           "belongs neither to the user nor to the folder's owner.\n"),
                std::string::npos)
          << o.err;
      EXPECT_EQ(read_file(victim), "secret model\n");
      EXPECT_FALSE(fs::exists(path(at + "/home/new.param")));
    } else {
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_NE(read_file(victim).find("normalization data"), std::string::npos);
      EXPECT_EQ(stat_of(victim).st_uid, runner);
      EXPECT_TRUE(fs::is_symlink(link));
    }
    EXPECT_EQ(scratch_.hidden_files(at + "/st"), std::vector<std::string>{});
    EXPECT_EQ(scratch_.hidden_files(at + "/home"), std::vector<std::string>{});
  }
}

// In a sticky folder only a file's owner, the folder's owner and root may
// rename over it: another user's file is refused before any work, not after
// the whole run. A file of neither the user nor the folder's owner in a
// world-writable sticky folder may have been planted there: root's run is
// refused too.
TEST_F(OutputFiles, AnotherUsersFileInAStickyFolderIsRefusedBeforeTheWork) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  struct Case {
    const char *what;
    bool as_nobody;
    uid_t file_owner;  // of the old model, open to all (0666)
    bool replaced;
  };
  const Case cases[] = {
      {"root's file, run by nobody", true, 0, false},
      {"nobody's file, run by root", false, kNobody, false},
      {"nobody's own file, run by nobody", true, kNobody, true},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string st = "st" + std::to_string(n++);
    fs::create_directory(path(st));
    chmod(path(st).c_str(), 01777);
    const std::string model = path(st + "/cv.param");
    write_file(model, "old model\n");
    chmod(model.c_str(), 0666);
    ASSERT_EQ(chown(model.c_str(), c.file_owner, c.file_owner), 0);
    Invocation r{args({"splitter", "-cross_valid", "10", "-pathexp", st, "-fparam", "cv.param"},
                      kIris)};
    r.as_nobody = c.as_nobody;
    const Outcome o = run_as(r);
    if (c.replaced) {
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_NE(read_file(model).find("normalization data"), std::string::npos);
      EXPECT_EQ(stat_of(model).st_uid, c.file_owner);
      EXPECT_EQ(stat_of(model).st_mode & 07777, 0666u);
    } else {
      EXPECT_EQ(o.status, 255);
      const std::string why =
          c.as_nobody ? "another user's file in the sticky folder " + st +
                            " may be written but not replaced"
                      : "file " + st + "/cv.param is not written, as it lies in the sticky "
                        "world-writable folder " + st +
                            " and belongs neither to the user nor to the folder's owner";
      EXPECT_NE(o.err.find("nn_fopen: Can't open file " + st + "/cv.param for write of model "
                           "file: " + why + ".\n"),
                std::string::npos)
          << o.err;
      EXPECT_EQ(o.out.find(">>>>>> FOLD"), std::string::npos) << "the folds ran";
      EXPECT_EQ(read_file(model), "old model\n");
    }
    EXPECT_EQ(scratch_.hidden_files(st), std::vector<std::string>{});
  }
}

// A run as nobody that cannot give the new file the old one's group gives
// that group's rights to no other group: the group bits fall to what others
// had.
TEST_F(OutputFiles, GroupThatCannotBeKeptGetsNoMoreThanOthersHad) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of a group nobody is not in";
  const struct {
    mode_t before, after;
  } cases[] = {{0660, 0600}, {0664, 0644}, {0640, 0600}};
  fs::create_directory(path("w"));
  ASSERT_EQ(chown(path("w").c_str(), kNobody, kNobody), 0);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.before);
    const std::string model = path("w/m.param");
    write_file(model, "old model\n");
    ASSERT_EQ(chown(model.c_str(), kNobody, kStaff), 0);
    chmod(model.c_str(), c.before);
    Invocation r{args({"vanguard", "-train", "-pathexp", "w", "-fparam", "m.param"}, kIris)};
    r.as_nobody = true;
    const Outcome o = run_as(r);
    ASSERT_EQ(o.status, 0) << o.err;
    const struct stat after = stat_of(model);
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(after.st_gid, kNobody);
    EXPECT_EQ(after.st_mode & 07777, c.after);
  }
}

// An access list in the system's stored form, from (tag, permission, id)
// entries in the system's order.
std::string stored_acl(std::initializer_list<std::array<uint32_t, 3>> entries) {
  std::string out;
  const auto put = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  put(2, 4);  // the version
  for (const auto &e : entries) {
    put(e[0], 2);
    put(e[1], 2);
    put(e[2], 4);
  }
  return out;
}

constexpr uint32_t kUserObj = 1, kUser = 2, kGroupObj = 4, kMask = 0x10, kOther = 0x20;
constexpr uint32_t kNoId = 0xffffffff;

std::string attribute_of(const std::string &file, const char *name) {
  char buf[1024];
  const ssize_t n = lgetxattr(file.c_str(), name, buf, sizeof buf);
  return n < 0 ? "(none)" : std::string(buf, static_cast<size_t>(n));
}

// Access lists and extended attributes come over to the new file; where
// they cannot, the run is refused at the start and the old file stays.
TEST_F(OutputFiles, AccessListsAndAttributesAreKeptOrTheRunRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up files of other users";
  {
    const std::string probe = path("probe");
    write_file(probe, "");
    const std::string acl = stored_acl({{kUserObj, 6, kNoId}, {kUser, 6, kDaemon},
                                        {kGroupObj, 0, kNoId}, {kMask, 6, kNoId},
                                        {kOther, 0, kNoId}});
    if (setxattr(probe.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
        setxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0)
      GTEST_SKIP() << "the file system of " << dir() << " keeps no access lists or user "
                   << "attributes: " << std::strerror(errno);
  }
  // A file capability only a privileged process may set: cap_chown permitted.
  const std::string capability("\x00\x00\x00\x02\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                               "\x00\x00\x00\x00", 20);
  struct Attribute {
    const char *name;
    std::string before, after;
  };
  struct Case {
    const char *what;
    bool as_nobody;
    gid_t group;  // of the old model, whose owner is the runner
    std::vector<Attribute> attributes;
    mode_t mode_after;
    const char *refused;  // the reason of the refusal, "" when replaced
  };
  const Case cases[] = {
      {"a named user's access and a user attribute", false, 0,
       {{"system.posix_acl_access",
         stored_acl({{kUserObj, 6, kNoId}, {kUser, 6, kDaemon}, {kGroupObj, 0, kNoId},
                     {kMask, 6, kNoId}, {kOther, 0, kNoId}}),
         stored_acl({{kUserObj, 6, kNoId}, {kUser, 6, kDaemon}, {kGroupObj, 0, kNoId},
                     {kMask, 6, kNoId}, {kOther, 0, kNoId}})},
        {"user.origin", "lab 3", "lab 3"}},
       0660, ""},
      {"an access list whose group cannot be kept", true, kStaff,
       {{"system.posix_acl_access",
         stored_acl({{kUserObj, 6, kNoId}, {kUser, 4, kDaemon}, {kGroupObj, 6, kNoId},
                     {kMask, 6, kNoId}, {kOther, 4, kNoId}}),
         stored_acl({{kUserObj, 6, kNoId}, {kUser, 4, kDaemon}, {kGroupObj, 4, kNoId},
                     {kMask, 6, kNoId}, {kOther, 4, kNoId}})}},
       0664, ""},
      // Every write drops a file's capability: it is given again at the end.
      {"a capability root may give", false, 0, {{"security.capability", capability, capability}},
       0644, ""},
      {"a capability nobody may not give", true, kNobody,
       {{"security.capability", capability, capability}},
       0644,
       "its extended attribute security.capability can't be copied onto the new file "
       "(Operation not permitted)"},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string at = "acl" + std::to_string(n++);
    const uid_t runner = c.as_nobody ? kNobody : 0;
    fs::create_directory(path(at));
    ASSERT_EQ(chown(path(at).c_str(), runner, runner), 0);
    const std::string model = path(at + "/m.param");
    write_file(model, "old model\n");
    chmod(model.c_str(), 0644);
    ASSERT_EQ(chown(model.c_str(), runner, c.group), 0);
    for (const Attribute &a : c.attributes)
      ASSERT_EQ(setxattr(model.c_str(), a.name, a.before.data(), a.before.size(), 0), 0) << a.name;
    const mode_t mode_before = stat_of(model).st_mode & 07777;
    Invocation r{args({"vanguard", "-train", "-pathexp", at, "-fparam", "m.param"}, kIris)};
    r.as_nobody = c.as_nobody;
    const Outcome o = run_as(r);
    if (c.refused[0] != '\0') {
      EXPECT_EQ(o.status, 255);
      EXPECT_NE(o.err.find("nn_fopen: Can't open file " + at +
                           "/m.param for write of model file: " + c.refused + ".\n"),
                std::string::npos)
          << o.err;
      EXPECT_EQ(read_file(model), "old model\n");
      EXPECT_EQ(stat_of(model).st_mode & 07777, mode_before);
    } else {
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_NE(read_file(model).find("normalization data"), std::string::npos);
      EXPECT_EQ(stat_of(model).st_mode & 07777, c.mode_after);
    }
    for (const Attribute &a : c.attributes)
      EXPECT_EQ(attribute_of(model, a.name), a.after) << a.name;
    EXPECT_EQ(scratch_.hidden_files(at), std::vector<std::string>{});
  }
}

// An output named as one of the run's own descriptors is written through it,
// after what the run printed there, into a pipe and into a file the shell
// opened: nothing of the report is lost, and the output is whole in it.
TEST_F(OutputFiles, DescriptorNamesAreWrittenThroughTheDescriptor) {
  ASSERT_EQ(run(args({"splitter", "-fparam", "tree.param", "-verror", "2", "-ferror", "e.err",
                      "-create"},
                     kIris))
                .status,
            0);
  const std::string tree = "../" + dir().substr(1) + "/tree.param";  // from /dev
  const std::vector<std::string> reject = {"abstainview", "-ferror", "e.err", "-noutputs", "3",
                                           "-no_graphics"};
  struct Case {
    const char *what;
    std::vector<std::string> argv;   // names the descriptor
    std::vector<std::string> plain;  // writes the same into the file ref.out.1
    // Prints the same report without writing there: the training programs
    // without an error file (they repeat the level in the report), the plot
    // into /dev/null.
    std::vector<std::string> quiet;
  };
  const std::vector<std::string> test_run = {"splitter", "-fparam", "tree.param", "-create",
                                             "-verror"};
  const Case cases[] = {
      {"error file of a test run",
       args({"splitter", "-pathexp", "/dev", "-fparam", tree, "-ferror", "stdout", "-create",
             "-verror", "1"},
            kIris),
       args(args(test_run, {"1", "-ferror", "ref.out.1"}), kIris),
       args({"splitter", "-pathexp", "/dev", "-fparam", tree, "-ferror", "stdout", "-create",
             "-verror", "0"},
            kIris)},
      {"error file as a numbered descriptor",
       args(args(test_run, {"1", "-pathexp", "", "-ferror", "/proc/self/fd/1"}), kIris),
       args(args(test_run, {"1", "-ferror", "ref.out.1"}), kIris),
       args(args(test_run, {"0", "-pathexp", "", "-ferror", "/proc/self/fd/1"}), kIris)},
      {"export of the rejection table", args(reject, {"-mac", "-fmaclines", "/dev/stdout"}),
       args(reject, {"-mac", "-fmaclines", "ref.out.1"}), reject},
      {"plot file", args(reject, {"-fplot", "/dev/fd/1"}), args(reject, {"-fplot", "ref.out.1"}),
       args(reject, {"-fplot", "/dev/null"})},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(run(c.plain).status, 0);
    // What was written there; a plot shows its file's name, as long as
    // /dev/fd/1.
    std::string written = read_file(path("ref.out.1"));
    ASSERT_FALSE(written.empty());
    if (const size_t name = written.find("ref.out.1"); name != std::string::npos)
      written.replace(name, 9, "/dev/fd/1");
    const Outcome quiet = run(c.quiet);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    std::string expected = program_run::mask_dates_and_times(quiet.out);
    for (const auto &[from, to] : {std::pair<std::string, std::string>{"-verror 0", "-verror 1"},
                                   {"Created file /dev/null", "Created file /dev/fd/1"}}) {
      const size_t at = expected.find(from);
      if (at != std::string::npos) expected.replace(at, from.size(), to);
    }
    for (Output output : {Output::kPipe, Output::kFile}) {
      SCOPED_TRACE(std::string(c.what) +
                   (output == Output::kPipe ? " into a pipe" : " into a file"));
      const Outcome o = run(c.argv, output);
      EXPECT_EQ(o.status, 0) << o.err;
      const size_t at = o.out.find(written);
      EXPECT_NE(at, std::string::npos) << o.out;
      if (at == std::string::npos) continue;
      std::string report = o.out;
      report.erase(at, written.size());
      EXPECT_EQ(program_run::mask_dates_and_times(report), expected);
    }
  }
  EXPECT_EQ(scratch_.hidden_files(), std::vector<std::string>{});
}

// The plot writer names the reason its output was refused, as the other
// writers do: here a link that another user planted in a shared folder.
TEST_F(OutputFiles, PlotThroughAPlantedLinkIsRefusedWithTheReason) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another user";
  ASSERT_EQ(run(args({"splitter", "-fparam", "tree.param", "-verror", "2", "-ferror", "e.err",
                      "-create"},
                     kIris))
                .status,
            0);
  fs::create_directory(path("st"));
  chmod(path("st").c_str(), 01777);
  write_file(path("victim"), "old plot\n");
  const std::string link = path("st/r.plot");
  ASSERT_EQ(symlink("../victim", link.c_str()), 0);
  ASSERT_EQ(lchown(link.c_str(), kDaemon, kDaemon), 0);
  const Outcome r = run({"abstainview", "-ferror", "e.err", "-noutputs", "3", "-no_graphics",
                         "-fplot", "st/r.plot"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("gsave: can't copy to file st/r.plot: symbolic link st/r.plot is not "
                       "followed, as it lies in a sticky world-writable folder and belongs "
                       "neither to the user nor to the folder's owner\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_file(path("victim")), "old plot\n");
  EXPECT_EQ(scratch_.hidden_files("st"), std::vector<std::string>{});
}

// ---- names planted in shared folders ------------------------------------------

// What another user may leave under a name in a sticky, world-writable
// folder: a link that a model's folder or an error file goes through, a
// file or a FIFO where a model or error file will be. Root's runs and
// nobody's are refused before any work, whatever the system's own
// protection of such folders says; the folder owner's link is followed.
TEST_F(OutputFiles, NamesPlantedInAStickyFolderAreRefusedBeforeTheWork) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant names of other users";
  enum Plant { kLink, kFile, kFifo };
  struct Case {
    const char *what;
    bool as_nobody;
    Plant plant;
    uid_t planter;
    const char *name;    // planted under st/
    const char *target;  // of a link
    std::vector<std::string> argv;  // the run, in the case's folder
    const char *refused;  // the reason, "" when the run may go through
  };
  const std::string kRefusedLink =
      " is not followed, as it lies in a sticky world-writable folder and belongs neither to the "
      "user nor to the folder's owner";
  const std::string kRefusedFile =
      " is not written, as it lies in the sticky world-writable folder st and belongs neither to "
      "the user nor to the folder's owner";
  const std::vector<std::string> train = args({"vanguard", "-train", "-fparam", "m.param"}, kIris);
  const std::vector<std::string> test = args(
      {"splitter", "-fparam", "../tree.param", "-verror", "1", "-pathexp", "st", "-ferror", "e.err"},
      kIris);
  const std::string link_refused = "symbolic link st/run" + kRefusedLink;
  const std::string error_link_refused = "symbolic link st/e.err" + kRefusedLink;
  const std::string model_refused = "file st/m.param" + kRefusedFile;
  const std::string fifo_refused = "FIFO st/m.param" + kRefusedFile;
  const std::string error_refused = "file st/e.err" + kRefusedFile;
  const Case cases[] = {
      {"model under another user's link used as a folder", false, kLink, kDaemon, "run",
       "../home", args(train, {"-pathexp", "st/run"}), link_refused.c_str()},
      {"model under it, run by nobody", true, kLink, kDaemon, "run", "../home",
       args(train, {"-pathexp", "st/run"}), link_refused.c_str()},
      {"model under the folder owner's link", true, kLink, 0, "run", "../home",
       args(train, {"-pathexp", "st/run"}), ""},
      {"another user's file where the model goes", false, kFile, kNobody, "m.param", "",
       args(train, {"-pathexp", "st"}), model_refused.c_str()},
      {"another user's FIFO where the model goes", false, kFifo, kNobody, "m.param", "",
       args(train, {"-pathexp", "st"}), fifo_refused.c_str()},
      {"error file appended through another user's link", false, kLink, kNobody, "e.err",
       "../home/victim", test, error_link_refused.c_str()},
      {"error file appended through another user's dangling link", false, kLink, kNobody,
       "e.err", "../home/new.err", test, error_link_refused.c_str()},
      {"another user's file where the error file goes", false, kFile, kNobody, "e.err", "", test,
       error_refused.c_str()},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string at = path("case" + std::to_string(n++));
    const uid_t runner = c.as_nobody ? kNobody : 0;
    fs::create_directories(at + "/st");
    fs::create_directories(at + "/home");
    for (const char *name : {"iris.desc", "iris.data", "tree.param"})
      fs::copy_file(path(name), at + "/" + name);
    chmod(at.c_str(), 0755);
    chmod((at + "/st").c_str(), 01777);
    chmod((at + "/home").c_str(), 0700);
    ASSERT_EQ(chown((at + "/home").c_str(), runner, runner), 0);
    write_file(at + "/home/victim", "secret\n");
    chmod((at + "/home/victim").c_str(), 0600);
    ASSERT_EQ(chown((at + "/home/victim").c_str(), runner, runner), 0);
    const std::string planted = at + "/st/" + c.name;
    switch (c.plant) {
      case kLink: ASSERT_EQ(symlink(c.target, planted.c_str()), 0); break;
      case kFile:
        write_file(planted, "planted\n");
        chmod(planted.c_str(), 0666);
        break;
      case kFifo: ASSERT_EQ(mkfifo(planted.c_str(), 0666), 0); break;
    }
    ASSERT_EQ(lchown(planted.c_str(), c.planter, c.planter), 0);

    Invocation r{c.argv};
    r.as_nobody = c.as_nobody;
    r.seconds = 60;  // a run that waits for a reader of the FIFO ends by SIGALRM
    const Outcome o = run_in(at, r);
    if (c.refused[0] == '\0') {
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_NE(read_file(at + "/home/m.param").find("normalization data"), std::string::npos);
      continue;
    }
    EXPECT_EQ(o.status, 255) << o.err;
    EXPECT_NE(o.err.find(std::string(": ") + c.refused + ".\n"), std::string::npos) << o.err;
    // Refused before the data was read.
    EXPECT_EQ(o.out.find("NCENTERS STORED"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("Confusion"), std::string::npos) << o.out;
    EXPECT_EQ(read_file(at + "/home/victim"), "secret\n");
    EXPECT_FALSE(fs::exists(at + "/home/m.param"));
    EXPECT_FALSE(fs::exists(at + "/home/new.err"));
    if (c.plant == kFile) {
      EXPECT_EQ(read_file(planted), "planted\n");
    }
    EXPECT_EQ(scratch_.hidden_files("case" + std::to_string(n - 1) + "/st"),
              std::vector<std::string>{});
  }
}

// A run whose output would be refused is refused before it reads its data,
// not after the training: here its data file (or model, or error file) is a
// FIFO that no process writes, which a run that began reading would wait on
// until the time limit ends it.
TEST_F(OutputFiles, RefusedOutputStopsTheRunBeforeItReadsTheData) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  ASSERT_EQ(mkfifo(path("never.data").c_str(), 0666), 0);
  chmod(path("never.data").c_str(), 0666);
  fs::create_directory(path("st"));
  chmod(path("st").c_str(), 01777);
  for (const char *name : {"st/m.param", "st/feat_sel.param"}) {
    write_file(path(name), "root's\n");
    chmod(path(name).c_str(), 0666);
  }
  fs::create_directory(path("ro"));
  chmod(path("ro").c_str(), 0555);
  write_file(path("folds.cv"), "1:75 76:150\n");
  ASSERT_EQ(symlink("../ro/m.param", path("st/link.param").c_str()), 0);
  ASSERT_EQ(lchown(path("st/link.param").c_str(), kDaemon, kDaemon), 0);
  const std::vector<std::string> never = {"-pathdata", ".", "-fdescribe", "iris.desc", "-finput",
                                          "never.data"};
  const std::string sticky =
      "another user's file in the sticky folder st may be written but not replaced.\n";
  const struct {
    const char *what;
    std::vector<std::string> argv;
    std::string message;
  } cases[] = {
      {"vanguard's model", args({"vanguard", "-train", "-pathexp", "st", "-fparam", "m.param"}, never),
       "nn_fopen: Can't open file st/m.param for write of model file: " + sticky},
      {"splitter's model", args({"splitter", "-train", "-pathexp", "st", "-fparam", "m.param"}, never),
       "nn_fopen: Can't open file st/m.param for write of model file: " + sticky},
      {"splitter's cross-validation error file",
       args({"splitter", "-cross_valid", "5", "-pathexp", "st", "-fparam", "cv.param", "-verror",
             "1", "-ferror", "m.param", "-create"},
            never),
       "nn_fopen: Can't open file st/m.param for classification errors: " + sticky},
      {"subsetsearch's result",
       args({"subsetsearch", "-cross_valid", "3", "-pathexp", "st", "-fclparam", "own.param"}, never),
       "nn_fopen: Can't open file st/feat_sel.param for write of feat_sel param file: " + sticky},
      {"a model in a folder that is not writable",
       args({"vanguard", "-train", "-pathexp", "ro", "-fparam", "m.param"}, never),
       "nn_fopen: Can't open file ro/m.param for write of model file: can't create a file in "
       "folder ro: Permission denied.\n"},
      {"bellview's plot",
       {"bellview", "-fparam", "never.data", "-fdescribe", "iris.desc", "-no_graphics", "-fplot",
        "ro/b.plot"},
       "gsave: can't copy to file ro/b.plot: can't create a file in folder ro: Permission denied\n"},
      {"blendview's plot",
       {"blendview", "-fparam", "never.data", "-fdescribe", "iris.desc", "-no_graphics", "-fplot",
        "ro/b.plot"},
       "gsave: can't copy to file ro/b.plot: can't create a file in folder ro: Permission denied\n"},
      {"abstainview's plot",
       {"abstainview", "-ferror", "never.data", "-noutputs", "3", "-no_graphics", "-fplot",
        "ro/r.plot"},
       "gsave: can't copy to file ro/r.plot: can't create a file in folder ro: Permission denied\n"},
      {"abstainview's export",
       {"abstainview", "-ferror", "never.data", "-noutputs", "3", "-no_graphics", "-mac",
        "-fmaclines", "ro/r.mac"},
       "nn_fopen: Can't open file ro/r.mac to write a Mac file: can't create a file in folder ro: "
       "Permission denied.\n"},
      {"binregions' plot",
       {"binregions", "-region", "-no_graphics", "-fparam", "never.data", "-fdesc", "iris.desc",
        "-fdata", "never.data", "-fregion", "ro/r.plot"},
       "ro/r.plot: can't create a file in folder "},
      {"splitter's model in a cross-validation from a splits file",
       args({"splitter", "-cross_valid_from_file", "-fcross_valid", "folds.cv", "-pathexp", "st",
             "-fparam", "m.param"},
            never),
       "nn_fopen: Can't open file st/m.param for write of model file: " + sticky},
      {"binregions' export",
       {"binregions", "-scatter", "-mac", "-no_graphics", "-fparam", "never.data", "-fdesc",
        "iris.desc", "-fdata", "never.data", "-fregion", "st/r.plot", "-fmacscatter", "ro/s.mac"},
       "nn_fopen: Can't open file ro/s.mac for writing Macintosh scatter plot data: can't create "
       "a file in folder ro: Permission denied.\n"},
      {"a model through a planted link",
       args({"vanguard", "-train", "-pathexp", "st", "-fparam", "link.param"}, never),
       "nn_fopen: Can't open file st/link.param for write of model file: symbolic link "
       "st/link.param is not followed, as it lies in a sticky world-writable folder and belongs "
       "neither to the user nor to the folder's owner.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Invocation r{c.argv};
    r.as_nobody = true;
    r.seconds = 20;
    const Outcome o = run_as(r);
    EXPECT_EQ(o.status, 255) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(read_file(path("st/m.param")), "root's\n");
    EXPECT_EQ(scratch_.hidden_files("st"), std::vector<std::string>{});
  }
}

// ---- attributes, descriptors, other users' files -------------------------------

// Sets or clears a file attribute with chattr ("+a", "-i"); false when the
// file system or the process's rights do not allow it.
bool change_attribute(const std::string &file, const char *change) {
  const std::string command = "chattr " + std::string(change) + " '" + file + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// Clears the attributes the test set at its end, so that the scratch folder
// can be removed whatever the test found.
struct AttributesCleared {
  std::vector<std::string> files;
  ~AttributesCleared() {
    for (const std::string &f : files) change_attribute(f, "-ai");
  }
};

// An append-only or immutable folder or file that the run could not
// replace is refused at the start, before the work, leaving no temporary
// file that no one could remove; an append-only error file takes the run's
// lines, as appending is what it allows.
TEST_F(OutputFiles, AppendOnlyAndImmutableTargetsAreRefusedBeforeTheWork) {
  AttributesCleared cleared;
  fs::create_directory(path("probe"));
  cleared.files.push_back(path("probe"));
  if (!change_attribute(path("probe"), "+a"))
    GTEST_SKIP() << "chattr +a is not allowed on " << dir() << " (needs root and ext4 or alike)";
  struct Case {
    const char *what;
    const char *folder_attribute;  // of the folder f<n>, "" for none
    const char *file_attribute;    // of the old file in it, "" for none
    bool error_file;               // the file is a test run's appended error file
    const char *refused;           // "" when the run goes through
  };
  const Case cases[] = {
      {"model in an append-only folder", "+a", "", false,
       "the folder f0 has the append-only attribute, so no file in it can be replaced"},
      {"model in an immutable folder", "+i", "", false,
       "the folder f1 has the immutable attribute, so no file in it can be replaced"},
      {"append-only model", "", "+a", false,
       "the file has the append-only attribute, so it can only be appended to"},
      {"immutable model", "", "+i", false,
       "the file has the immutable attribute, so it can't be changed"},
      {"immutable error file", "", "+i", true,
       "the file has the immutable attribute, so it can't be changed"},
      {"append-only error file", "", "+a", true, ""},
      {"error file in an append-only folder", "+a", "", true, ""},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = std::string("f") + std::to_string(n++);
    fs::create_directory(path(folder));
    const std::string name = c.error_file ? "e.err" : "m.param";
    const std::string file = path(folder + "/" + name);
    write_file(file, "old line\n");
    fs::copy_file(path("tree.param"), path(folder + "/tree.param"));
    for (const auto &[target, change] :
         {std::pair<std::string, const char *>{path(folder), c.folder_attribute},
          {file, c.file_attribute}}) {
      if (change[0] == '\0') continue;
      cleared.files.push_back(target);
      ASSERT_TRUE(change_attribute(target, change)) << target;
    }
    const std::vector<std::string> argv =
        c.error_file ? args({"splitter", "-pathexp", folder, "-fparam", "tree.param", "-verror",
                             "1", "-ferror", "e.err"},
                            kIris)
                     : args({"vanguard", "-train", "-pathexp", folder, "-fparam", "m.param"}, kIris);
    const Outcome o = run(argv);
    if (c.refused[0] == '\0') {
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(read_file(file).rfind("old line\n", 0), 0u);
      EXPECT_GT(read_file(file).size(), 1000u);
    } else {
      EXPECT_EQ(o.status, 255);
      EXPECT_NE(o.err.find("nn_fopen: Can't open file " + folder + "/" + name + " " +
                           (c.error_file ? "for classification errors" : "for write of model file") +
                           ": " + c.refused + ".\n"),
                std::string::npos)
          << o.err;
      EXPECT_EQ(o.out.find("NCENTERS STORED"), std::string::npos) << "the model was trained";
      EXPECT_EQ(read_file(file), "old line\n");
    }
    EXPECT_EQ(scratch_.hidden_files(folder), std::vector<std::string>{});
  }
}

// A descriptor name is written through only when the caller handed that
// descriptor to the program. With no descriptor 3 given, /dev/fd/3 would be
// the run's own temporary file of the region plot: the export is refused,
// naming the descriptors the run was given, and the plot stays as it was.
TEST_F(OutputFiles, DescriptorTheCallerDidNotHandOverIsRefused) {
  for (const char *name : {"binregions.param", "iris.desc"})
    fs::copy_file(kData + "/" + name, path(std::string("br_") + name));
  write_file(path("r.plot"), "old plot\n");
  const Outcome o = run({"binregions", "-region", "-scatter", "-mac", "-no_graphics", "-fparam",
                         "br_binregions.param", "-fdesc", "br_iris.desc", "-fdata", "iris.data",
                         "-npatterns", "150", "-xmin", "0", "-xmax", "8", "-ymin", "0", "-ymax",
                         "3", "-npoints", "20", "-fregion", "r.plot", "-fmacscatter",
                         "/dev/fd/3"});
  EXPECT_EQ(o.status, 255);
  EXPECT_NE(o.err.find("/dev/fd/3 for writing Macintosh scatter plot data: descriptor 3 was not open "
                       "when the program started (the descriptors open then: 0, 1, 2).\n"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(read_file(path("r.plot")), "old plot\n");
  EXPECT_EQ(scratch_.hidden_files(), std::vector<std::string>{});
}

// Only the exports a run writes are checked at its start: a region plot
// without -mac runs whatever its export names, even in a folder it may not
// write, and writes none of them.
TEST_F(OutputFiles, ExportsTheRunDoesNotWriteAreNotChecked) {
  for (const char *name : {"binregions.param", "iris.desc"})
    fs::copy_file(kData + "/" + name, path(std::string("br_") + name));
  fs::create_directory(path("ro"));
  chmod(path("ro").c_str(), 0555);
  fs::create_directory(path("w"));
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path("w").c_str(), kNobody, kNobody), 0);
  }
  Invocation r{{"binregions", "-region", "-scatter", "-no_graphics", "-fparam",
                "br_binregions.param", "-fdesc", "br_iris.desc", "-fdata", "iris.data",
                "-npatterns", "150", "-xmin", "0", "-xmax", "8", "-ymin", "0", "-ymax", "3",
                "-npoints", "20", "-fregion", "w/r.plot", "-fmacscatter", "ro/s.mac", "-fmacdots",
                "ro/d.mac", "-fmacwireframe", "ro/w.mac"}};
  r.as_nobody = geteuid() == 0;  // root could write the folder
  const Outcome o = run_as(r);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_FALSE(read_file(path("w/r.plot")).empty());
  EXPECT_TRUE(fs::is_empty(path("ro")));
}

// Every form of a descriptor's name, with a one- and a two-digit number,
// writes the output through the descriptor the caller handed over: after
// the first line of a file the caller opened for appending, and into a
// pipe.
TEST_F(OutputFiles, EveryFormOfADescriptorNameWritesThroughIt) {
  ASSERT_EQ(run(args({"splitter", "-fparam", "tree.param", "-verror", "2", "-ferror", "e.err",
                      "-create"},
                     kIris))
                .status,
            0);
  const std::vector<std::string> reject = {"abstainview", "-ferror", "e.err", "-noutputs", "3",
                                           "-no_graphics", "-mac", "-fmaclines"};
  ASSERT_EQ(run(args(reject, {"ref.mac"})).status, 0);
  const std::string expected = read_file(path("ref.mac"));
  ASSERT_FALSE(expected.empty());
  for (const char *form : {"/dev/fd/", "/proc/self/fd/"}) {
    for (int number : {3, 12}) {
      for (bool into_pipe : {false, true}) {
        const std::string name = form + std::to_string(number);
        SCOPED_TRACE(name + (into_pipe ? " into a pipe" : " into a file opened for appending"));
        int fds[2] = {-1, -1};
        if (into_pipe) {
          ASSERT_EQ(pipe(fds), 0);
        } else {
          write_file(path("given.txt"), "first line\n");
          fds[1] = open(path("given.txt").c_str(), O_WRONLY | O_APPEND);
          ASSERT_GE(fds[1], 0);
        }
        Invocation r{args(reject, {name})};
        r.handed = {{fds[1], number}};
        const Outcome o = run_as(r);
        close(fds[1]);
        EXPECT_EQ(o.status, 0) << o.err;
        if (into_pipe) {
          std::string taken;
          char buf[4096];
          for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;) taken.append(buf, got);
          close(fds[0]);
          EXPECT_EQ(taken, expected);
        } else {
          EXPECT_EQ(read_file(path("given.txt")), "first line\n" + expected);
        }
      }
    }
  }
  EXPECT_EQ(scratch_.hidden_files(), std::vector<std::string>{});
}

// An output name ending in '/' names a folder: when there is none, the run
// is refused as such at its start and leaves no file of that name.
TEST_F(OutputFiles, NameEndingInASlashIsRefusedAsAFolder) {
  const struct {
    const char *what;
    std::vector<std::string> argv;
    const char *message;
  } cases[] = {
      {"model", args({"vanguard", "-train", "-fparam", "new/"}, kIris),
       "nn_fopen: Can't open file ./new/ for write of model file: Is a directory.\n"},
      {"appended error file",
       args({"splitter", "-fparam", "tree.param", "-verror", "1", "-ferror", "new/"}, kIris),
       "nn_fopen: Can't open file ./new/ for classification errors: Is a directory.\n"},
      {"replaced error file",
       args({"splitter", "-fparam", "tree.param", "-verror", "1", "-ferror", "new/", "-create"},
            kIris),
       "nn_fopen: Can't open file ./new/ for classification errors: Is a directory.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = run(c.argv);
    EXPECT_EQ(o.status, 255);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(path("new")));
    EXPECT_EQ(o.out.find("NCENTERS STORED"), std::string::npos);
  }
  EXPECT_EQ(scratch_.hidden_files(), std::vector<std::string>{});
}

// A collaborator that the owner's access list lets write a model replaces
// its content, not the file: the owner keeps the file, its mode, its access
// list and its other name, in a folder open to all and in a group folder
// whose new files take the folder's group.
TEST_F(OutputFiles, CollaboratorsRunLeavesTheFileItsOwners) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up files of other users";
  const std::string acl = stored_acl({{kUserObj, 6, kNoId}, {kUser, 6, kNobody},
                                      {kGroupObj, 0, kNoId}, {kMask, 6, kNoId},
                                      {kOther, 0, kNoId}});
  {
    const std::string probe = path("probe");
    write_file(probe, "");
    if (setxattr(probe.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
      GTEST_SKIP() << "the file system of " << dir() << " keeps no access lists: "
                   << std::strerror(errno);
  }
  const struct {
    const char *what;
    mode_t folder_mode;
    gid_t folder_group;
  } cases[] = {
      {"folder open to all", 0777, 0},
      {"group folder", 02777, kStaff},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = "shared" + std::to_string(n++);
    fs::create_directory(path(folder));
    ASSERT_EQ(chown(path(folder).c_str(), kDaemon, c.folder_group), 0);
    ASSERT_EQ(chmod(path(folder).c_str(), c.folder_mode), 0);
    const std::string model = path(folder + "/iris.param");
    write_file(model, "the owner's model\n");
    ASSERT_EQ(chown(model.c_str(), kDaemon, kDaemon), 0);
    ASSERT_EQ(chmod(model.c_str(), 0600), 0);
    ASSERT_EQ(setxattr(model.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
    ASSERT_EQ(link(model.c_str(), path(folder + "/second.param").c_str()), 0);
    const struct stat before = stat_of(model);
    Invocation r{args({"vanguard", "-train", "-pathexp", folder, "-fparam", "iris.param"}, kIris)};
    r.as_nobody = true;
    const Outcome o = run_as(r);
    ASSERT_EQ(o.status, 0) << o.err;
    const struct stat after = stat_of(model);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, kDaemon);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(attribute_of(model, "system.posix_acl_access"), acl);
    const std::string written = read_file(model);
    EXPECT_NE(written.find("normalization data"), std::string::npos);
    EXPECT_EQ(read_file(path(folder + "/second.param")), written);
    // The new content is whole: the same as a run that makes the file anew.
    r.argv = args({"vanguard", "-train", "-pathexp", folder, "-fparam", "fresh.param"}, kIris);
    ASSERT_EQ(run_as(r).status, 0);
    const std::string fresh = read_file(path(folder + "/fresh.param"));
    const std::string kModel = "normalization data";
    ASSERT_NE(fresh.find(kModel), std::string::npos);
    EXPECT_EQ(written.substr(written.find(kModel)), fresh.substr(fresh.find(kModel)));
    EXPECT_EQ(scratch_.hidden_files(folder), std::vector<std::string>{});
  }
}

// A collaborator's run that finds room for its new model but none for the
// owner's file to grow into fails before it writes there: the owner's file
// stays as it was, not part old, part new, and no temporary file is left.
TEST_F(OutputFiles, CollaboratorsRunOnAFullDiskLeavesTheOwnersFileWhole) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up files of other users";
  full_disk::SmallDisk disk(path("disk"), 256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  ASSERT_EQ(chown(path("disk").c_str(), kDaemon, kDaemon), 0);
  ASSERT_EQ(chmod(path("disk").c_str(), 0777), 0);
  const std::string model = path("disk/tree.param");
  write_file(model, "the owner's model\n");
  ASSERT_EQ(chown(model.c_str(), kDaemon, kDaemon), 0);
  ASSERT_EQ(chmod(model.c_str(), 0600), 0);
  const std::string acl = stored_acl({{kUserObj, 6, kNoId}, {kUser, 6, kNobody},
                                      {kGroupObj, 0, kNoId}, {kMask, 6, kNoId},
                                      {kOther, 0, kNoId}});
  if (setxattr(model.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "the small disk keeps no access lists: " << std::strerror(errno);
  // The run makes the fixture's tree again: two pages, one more than the
  // owner's file holds. Two free pages take the new tree beside the old
  // file, but leave none for the old file to grow.
  const size_t tree = read_file(path("tree.param")).size();
  ASSERT_GT(tree, 4096u);
  ASSERT_LE(tree, 8192u);
  ASSERT_TRUE(disk.fill());
  const struct stat filler = stat_of(path("disk/filler"));
  ASSERT_EQ(truncate(path("disk/filler").c_str(), filler.st_size - 8192), 0);
  Invocation r{args({"splitter", "-train", "-pathexp", "disk", "-fparam", "tree.param"}, kIris)};
  r.as_nobody = true;
  const Outcome o = run_as(r);
  EXPECT_EQ(o.status, 255);
  EXPECT_NE(o.err.find("disk/tree.param"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("No space left on device"), std::string::npos) << o.err;
  EXPECT_EQ(read_file(model), "the owner's model\n");
  EXPECT_EQ(stat_of(model).st_uid, kDaemon);
  EXPECT_EQ(disk.names(), (std::vector<std::string>{"filler", "tree.param"}));
}

}  // namespace
