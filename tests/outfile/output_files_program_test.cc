// The programs' output files and reports, end to end: a replaced file keeps
// what the user set up, a file the user may not write is refused, a link is
// written through, a signal leaves no temporary file, runs appending to one
// error file at once leave every line whole, and a report that cannot be
// written is a failure.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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
};

struct Invocation {
  std::vector<std::string> argv;  // argv[0] is the program's name in the build
  Output output = Output::kFile;
  bool as_nobody = false;         // as the user nobody when the tests run as root
  long file_size_limit = -1;      // bytes, as ulimit -f; -1 for none
  bool ignore_file_size_signal = false;
};

struct Outcome {
  int status;  // as the shell shows it: the exit status, or 128 + the signal
  std::string out, err;
};

// Runs a program in dir.
Outcome run_in(const std::string &dir, const Invocation &run) {
  int pipe_fds[2] = {-1, -1};
  if (run.output == Output::kFirstByte && pipe(pipe_fds) != 0) return {-1, "", ""};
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
      case Output::kFirstByte: out = pipe_fds[1]; close(pipe_fds[0]); break;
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
    if (run.as_nobody && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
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

}  // namespace
