// What a plot run leaves behind: a plot program (the probe) that stops on the
// foundation library's fatal error, is interrupted, or cannot start its
// viewer, and one that runs to its end with the stand-in viewer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "drawtest.h"
#include "g_cleanup.h"
#include "standin.h"

namespace {

using Clock = std::chrono::steady_clock;

bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// The probe as a child process in dir, its standard output on a pipe.
class Probe {
 public:
  // ignore_hangup starts it with the hang-up signal ignored, as nohup does.
  Probe(const std::string &dir, const std::vector<std::string> &args, bool ignore_hangup = false) {
    int out[2];
    if (pipe(out) != 0) return;
    err_path_ = dir + "/probe.err";
    pid_ = fork();
    if (pid_ == 0) {
      const int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (chdir(dir.c_str()) != 0 || err < 0) _exit(127);
      dup2(out[1], 1);
      dup2(err, 2);
      close(out[0]);
      if (ignore_hangup) signal(SIGHUP, SIG_IGN);
      std::vector<char *> argv = {const_cast<char *>(DRAWKIT_PLOTRUN_PROBE)};
      for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = fdopen(out[0], "r");
  }
  ~Probe() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (out_) std::fclose(out_);
  }

  // The next line of its output without the newline ("" at the end).
  std::string Line() {
    char buf[4096];
    if (out_ == nullptr || std::fgets(buf, sizeof buf, out_) == nullptr) return "";
    std::string line = buf;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  // The path of "recording PATH", its first line.
  std::string Recording() {
    const std::string line = Line();
    return line.rfind("recording ", 0) == 0 ? line.substr(10) : "";
  }
  // Waits for its end; the raw wait status.
  int Wait() {
    if (status_ < 0) waitpid(pid_, &status_, 0);
    return status_;
  }
  pid_t pid() const { return pid_; }
  std::string Err() const { return ReadFile(err_path_); }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  FILE *out_ = nullptr;
  std::string err_path_;
};

// Creates an empty file at path.
void Touch(const std::string &path) {
  FILE *fp = std::fopen(path.c_str(), "w");
  if (fp != nullptr) std::fclose(fp);
}

class PlotRunCleanup : public StandinTest {
 protected:
  // The number of temporary copies of probe.mac in the directory.
  int TempCopies() const {
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir_))
      if (entry.path().filename().string().rfind(".probe.mac.", 0) == 0) count++;
    return count;
  }

  void TearDown() override {
    for (const char *name : {"/probe.err", "/probe.plot"}) std::remove((dir_ + name).c_str());
    StandinTest::TearDown();
  }
};

TEST_F(PlotRunCleanup, FatalErrorOfTheFoundationLibraryRemovesTheRecording) {
  Probe probe(dir_, {"fatal"});
  const std::string recording = probe.Recording();
  ASSERT_FALSE(recording.empty());
  const int status = probe.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_NE(probe.Err().find("probe: stopped on purpose"), std::string::npos) << probe.Err();
  EXPECT_FALSE(Exists(recording)) << recording;
}

TEST_F(PlotRunCleanup, EndingSignalsRemoveTheRecordingAndStillEndTheProgram) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Probe probe(dir_, {"signal"});
    const std::string recording = probe.Recording();
    ASSERT_TRUE(Exists(recording)) << recording;
    kill(probe.pid(), sig);
    const int status = probe.Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_FALSE(Exists(recording)) << recording;
  }
  // A hang-up ignored when the program started stays ignored.
  Probe probe(dir_, {"signal"}, true);
  const std::string recording = probe.Recording();
  ASSERT_TRUE(Exists(recording)) << recording;
  kill(probe.pid(), SIGHUP);
  usleep(200000);
  EXPECT_TRUE(Exists(recording));
  kill(probe.pid(), SIGTERM);
  const int status = probe.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_FALSE(Exists(recording)) << recording;
}

// The foundation library's replacement files and the recording are both
// removed, whichever of the two clean-ups was set up first.
TEST_F(PlotRunCleanup, EndingSignalsAlsoRemoveTheFoundationLibrarysTemporaryFiles) {
  for (const char *mode : {"replace_first", "replace_last"}) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(mode) + " " + std::to_string(sig));
      Probe probe(dir_, {mode});
      const std::string recording = probe.Recording();
      ASSERT_TRUE(Exists(recording)) << recording;
      ASSERT_EQ(TempCopies(), 1);
      kill(probe.pid(), sig);
      const int status = probe.Wait();
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), sig);
      EXPECT_FALSE(Exists(recording)) << recording;
      EXPECT_EQ(TempCopies(), 0);
      EXPECT_FALSE(Exists(dir_ + "/probe.mac"));
    }
  }
}

TEST_F(PlotRunCleanup, InterruptWhileWaitingForTheViewerRemovesTheSocketFile) {
  SetMode("noconnect");
  Probe probe(dir_, {"signal", ""});
  const std::string link = LinkPath();
  ASSERT_FALSE(link.empty());
  ASSERT_TRUE(Exists(link)) << link;
  kill(probe.pid(), SIGINT);
  const int status = probe.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_FALSE(Exists(link)) << link;
}

TEST_F(PlotRunCleanup, RunWithTheViewerLeavesOnlyItsPlotFile) {
  Probe probe(dir_, {"mouse", ""});
  const std::string recording = probe.Recording();
  ASSERT_FALSE(recording.empty());
  EXPECT_EQ(probe.Line(), "mouse 100 200 1");
  const int status = probe.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << probe.Err();
  EXPECT_FALSE(Exists(recording)) << recording;
  EXPECT_FALSE(Exists(LinkPath())) << LinkPath();
  EXPECT_TRUE(Exists(dir_ + "/probe.plot"));
}

TEST_F(PlotRunCleanup, OnlyTheHoldersOwnSlotsAreRemovedAndOnlyByItself) {
  const std::string own = dir_ + "/own.tmp", other = dir_ + "/other.tmp";
  Touch(own);
  Touch(other);
  // The children end through exit(0), whose clean-up removes the files
  // held. A slot number the clean-up does not have holds nothing (and
  // writes nowhere); the process's own slot is removed when it exits.
  EXPECT_EQ(RunInChild([&] {
              gcleanup_hold(GG_CLEANUP_RECORDING, own.c_str());
              gcleanup_hold(-1, other.c_str());
              gcleanup_hold(GG_CLEANUP_LINK + 1, other.c_str());
              std::exit(0);
            }).status,
            0);
  EXPECT_FALSE(Exists(own));
  EXPECT_TRUE(Exists(other));
  // A child forked after the hold leaves its parent's file when it exits.
  gcleanup_hold(GG_CLEANUP_RECORDING, other.c_str());
  EXPECT_EQ(RunInChild([] { std::exit(0); }).status, 0);
  EXPECT_TRUE(Exists(other));
  gcleanup_drop(GG_CLEANUP_RECORDING);
  std::remove(other.c_str());
}

TEST_F(PlotRunCleanup, ViewerThatCannotStartStopsTheProgramAtOnce) {
  // No tsyview on the search path: the 30-second wait is not waited out.
  const std::string old_path = std::getenv("PATH");
  setenv("PATH", dir_.c_str(), 1);
  const Clock::time_point start = Clock::now();
  Probe probe(dir_, {"mouse", ""});
  const int status = probe.Wait();
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_NE(probe.Err().find("x_plot_init: couldn't open plot window"), std::string::npos)
      << probe.Err();
}

}  // namespace
