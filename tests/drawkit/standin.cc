// Test fixture around the stand-in viewer.
#include "standin.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "PlotLink.h"
#include "g_gvt.h"

// environ is passed to posix_spawn, so spawned programs see the PATH and TSYVIEW_STANDIN_*
// settings made in SetUp.
extern char **environ;

namespace {

// A logged socket path argument: "arg /tmp/xpane" and six letters or digits.
bool is_link_arg(const std::string &line) {
  const std::string prefix = "arg /tmp/xpane";
  // The name after the prefix must be exactly six letters or digits. Any other logged argument is
  // left as it is.
  if (line.size() != prefix.size() + 6 || line.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < line.size(); i++)
    if (!std::isalnum(static_cast<unsigned char>(line[i]))) return false;
  return true;
}

std::string make_temp_dir() {
  char tmpl[] = "/tmp/drawkit_testXXXXXX";
  // mkdtemp fills in the template in place. An empty result tells SetUp that creation failed.
  const char *dir = mkdtemp(tmpl);
  return dir ? dir : "";
}

}  // namespace

void StandinTest::SetUp() {
  const std::string bin = DRAWKIT_TEST_BIN;
  const char *path = std::getenv("PATH");
  const std::string old = path ? path : "/usr/bin:/bin";
  // rfind with position 0 tests for a prefix, so the test binary directory is put first on PATH
  // only once, however many tests run in the process.
  if (old.rfind(bin + ":", 0) != 0) setenv("PATH", (bin + ":" + old).c_str(), 1);
  dir_ = make_temp_dir();
  ASSERT_FALSE(dir_.empty());
  log_path_ = dir_ + "/standin.log";
  setenv("TSYVIEW_STANDIN_LOG", log_path_.c_str(), 1);
  unsetenv("TSYVIEW_STANDIN_MODE");
  unsetenv("TSYVIEW_STANDIN_REPLIES");
  PlotSetLinkWait(10000);
  GG_.noscreen = 0;
}

void StandinTest::TearDown() {
  PlotClose(0);
  // Every stand-in ends on its own once the link is closed; reap them.
  while (waitpid(-1, nullptr, 0) > 0) {
  }
  // Tests leave nothing behind, even where the link failed to remove its socket file.
  std::ifstream in(log_path_);
  std::string line;
  while (std::getline(in, line))
    if (is_link_arg(line)) unlink(line.substr(4).c_str());
  unlink(log_path_.c_str());
  rmdir(dir_.c_str());
}

void StandinTest::SetMode(const char *mode) { setenv("TSYVIEW_STANDIN_MODE", mode, 1); }

void StandinTest::SetReplies(const char *replies) { setenv("TSYVIEW_STANDIN_REPLIES", replies, 1); }

std::vector<std::string> StandinTest::Log() {
  std::vector<std::string> lines;
  std::ifstream in(log_path_);
  std::string line;
  while (std::getline(in, line)) lines.push_back(is_link_arg(line) ? "arg <link>" : line);
  return lines;
}

std::string StandinTest::LinkPath() {
  for (int i = 0; i < 500; i++) {
    std::ifstream in(log_path_);
    std::string line;
    while (std::getline(in, line))
      if (is_link_arg(line)) return line.substr(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

RunResult RunProgram(const std::vector<std::string> &argv) {
  char out_tmpl[] = "/tmp/drawkit_outXXXXXX";
  char err_tmpl[] = "/tmp/drawkit_errXXXXXX";
  const int out_fd = mkstemp(out_tmpl);
  const int err_fd = mkstemp(err_tmpl);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  RunResult result = {-1, "", ""};
  // posix_spawn does not search PATH, so argv[0] must be a path. The status stays -1 if the spawn
  // fails or the child does not exit normally.
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    int status;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(out_fd);
  close(err_fd);
  // The output files are read after the child has ended and the descriptors are closed, then
  // removed.
  result.out = ReadFile(out_tmpl);
  result.err = ReadFile(err_tmpl);
  unlink(out_tmpl);
  unlink(err_tmpl);
  return result;
}

std::string ReadFile(const std::string &path) {
  // A file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
