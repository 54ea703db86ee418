// Helpers for the tests of the primitives, the recorder and the XY graphs.
#include "drawtest.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "g_gvt.h"
#include "plotcmd_text.h"
#include "plotfile.h"
#include "standin.h"
#include "xdrawkit.h"

// Drawn cuts exactly this many lines off the end of each save, so these three must be the last
// lines of every save.
const Lines kTrailer = {"m 0 0", "m 0 0", "f 2"};

Lines DecodePlotFile(const std::string &path) {
  Lines lines;
  FILE *fp = std::fopen(path.c_str(), "rb");
  // A missing or unreadable file decodes to no lines, so a comparison with the expected lines
  // fails instead of the test crashing.
  if (fp == nullptr) return lines;
  PlotCmd pc;
  char *text;
  // Reading stops when ReadPlotCommand returns 0; a command's text may be null, which formats as
  // an empty string, and each text is released with free once formatted.
  while (ReadPlotCommand(fp, &pc, &text) != 0) {
    lines.push_back(FormatPlotCmd(pc, text ? text : "", false));
    std::free(text);
  }
  std::fclose(fp);
  return lines;
}

std::string MakeTempDir() {
  // mkdtemp rewrites the six X's in place, so the template has to be a writable array.
  char tmpl[] = "/tmp/drawkit_drawXXXXXX";
  const char *dir = mkdtemp(tmpl);
  return dir ? dir : "";
}

void RemoveTree(const std::string &dir) {
  if (dir.empty()) return;
  // FTW_DEPTH visits a directory's entries before the directory itself, so each is empty when
  // removed; FTW_PHYS does not follow symbolic links; 16 caps the descriptors nftw holds open; the
  // callback returns 0, so one failed removal does not stop the walk.
  nftw(
      dir.c_str(),
      [](const char *path, const struct stat *, int, struct FTW *) {
        remove(path);
        return 0;
      }, 16,
      FTW_DEPTH | FTW_PHYS);
}

void RecordingTest::SetUp() {
  dir_ = MakeTempDir();
  ASSERT_FALSE(dir_.empty());
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  old_cwd_ = cwd;
  // Files saved without a directory, such as numbered frames, land in the temporary directory;
  // TearDown uses old_cwd_ to return.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  ginit("no graphics");
  ghardcopy(1);
}

void RecordingTest::TearDown() {
  gexit(0);
  GG_.noscreen = 0;
  if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_cwd_;
  RemoveTree(dir_);
}

Lines RecordingTest::Saved() {
  // Each call saves under a new number (saved1.plot, saved2.plot, ...), so an earlier save is
  // never overwritten.
  const std::string path = dir_ + "/saved" + std::to_string(++saves_) + ".plot";
  gsave(path.c_str(), 0);
  return DecodePlotFile(path);
}

Lines RecordingTest::Drawn() {
  const Lines all = Saved();
  Lines drawn;
  if (all.size() >= seen_ + kTrailer.size()) drawn.assign(all.begin() + seen_, all.end() - kTrailer.size());
  seen_ = all.size();
  return drawn;
}

ChildResult RunInChild(const std::function<void()> &body, const std::string &input,
                       const std::function<void(pid_t)> &on_start) {
  // Stays -1 with empty outputs when a temporary file cannot be made or the fork fails.
  ChildResult result = {-1, 0, "", ""};
  char in_tmpl[] = "/tmp/drawkit_inXXXXXX";
  char out_tmpl[] = "/tmp/drawkit_outXXXXXX";
  char err_tmpl[] = "/tmp/drawkit_errXXXXXX";
  const int in_fd = mkstemp(in_tmpl);
  const int out_fd = mkstemp(out_tmpl);
  const int err_fd = mkstemp(err_tmpl);
  if (in_fd < 0 || out_fd < 0 || err_fd < 0) return result;
  if (write(in_fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) return result;
  // Rewound so the child reads the input from its start.
  lseek(in_fd, 0, SEEK_SET);
  // Flushing before fork keeps buffered output from being written once by each process.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    // A group of its own keeps stop signals working wherever the tests run.
    setpgid(0, 0);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    alarm(30);  // never outlive a test that went wrong
    body();
    std::fflush(stdout);
    std::fflush(stderr);
    // _exit skips exit handlers registered by the parent process, which would otherwise run a
    // second time in the child.
    _exit(0);
  }
  if (pid > 0) {
    if (on_start) on_start(pid);
    // A child that stops or hangs where it should not is killed, so that the
    // test fails instead of waiting for ever (a stopped child's alarm waits too).
    for (int waited_ms = 0;; waited_ms += 5) {
      int status;
      const pid_t r = waitpid(pid, &status, WUNTRACED | WNOHANG);
      if (r == pid && WIFSTOPPED(status)) {
        kill(pid, SIGKILL);
        continue;
      }
      if (r == pid || r < 0) {
        // A negative waitpid result ends the loop with status -1 and signal 0.
        if (r == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
        if (r == pid && WIFSIGNALED(status)) result.signal = WTERMSIG(status);
        break;
      }
      // waited_ms counts only the 5 ms sleeps, so after about 6000 polls SIGKILL is sent on every
      // pass until the end is reported.
      if (waited_ms > 30000) kill(pid, SIGKILL);
      usleep(5000);
    }
  }
  // The outputs are read back by path once the child has ended, then all three temporary files are
  // unlinked.
  close(in_fd);
  close(out_fd);
  close(err_fd);
  result.out = ReadFile(out_tmpl);
  result.err = ReadFile(err_tmpl);
  unlink(in_tmpl);
  unlink(out_tmpl);
  unlink(err_tmpl);
  return result;
}
