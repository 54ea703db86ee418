// Scratch folders and runs as an ordinary user.
#include "outfile_fixture.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace outfile_fixture {

namespace fs = std::filesystem;

Scratch::Scratch() {
  char pattern[] = "/tmp/tessaly_outfile_XXXXXX";
  const char *made = mkdtemp(pattern);
  path_ = made != nullptr ? made : "";
  // mkdtemp creates the folder with mode 0700; opening it to 0755 lets a run as another user enter
  // it.
  chmod(path_.c_str(), 0755);
}

Scratch::~Scratch() {
  std::error_code ec;
  // Folders a test left without write permission are emptied all the same.
  for (const auto &entry : fs::recursive_directory_iterator(path_, ec))
    if (entry.is_directory(ec)) chmod(entry.path().c_str(), 0755);
  // The error_code forms keep the destructor from throwing when removal fails.
  fs::remove_all(path_, ec);
}

std::vector<std::string> Scratch::hidden_files(const std::string &sub) const {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(sub.empty() ? path_ : path_ + "/" + sub, ec)) {
    const std::string name = entry.path().filename().string();
    // A directory entry's file name is never empty, so its first character can be read.
    if (name[0] == '.') found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

void Scratch::give_to_nobody() const {
  // Only root may hand files to another owner.
  if (geteuid() != 0) return;
  std::error_code ec;
  // lchown changes a symbolic link itself, not what it points to; the walk stops at the first
  // failure.
  if (lchown(path_.c_str(), kNobody, kNobody) != 0) return;
  for (const auto &entry : fs::recursive_directory_iterator(path_, ec))
    if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) return;
}

int as_ordinary_user(const std::function<int()> &body) {
  // Flushes stdio first so that buffered output is not written by both processes after the fork.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Order matters: supplementary groups and the group must be dropped while still root, because
    // after setuid the process can no longer change them.
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(255);
    // _exit keeps the child from running exit handlers or flushing stdio buffers it shares with
    // the parent.
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal counts as 255, like a failed switch of user.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

}  // namespace outfile_fixture
