// The shared replacement of output files and removal of temporary files:
// what a replacement keeps of the old file, what it refuses, that its data is
// on the disk before the name moves, and that every signal that ends the
// process still ends it and leaves no temporary file.
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "outfile.h"
#include "outfile_fixture.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using program_run::read_file;
using program_run::write_file;
using outfile_fixture::as_ordinary_user;
using outfile_fixture::kNobody;
using outfile_fixture::Scratch;

// Writes text as the replacement of target; the system error of the first
// failing step, 0 on success.
int replace_with(const std::string &target, const std::string &text) {
  int fd = -1;
  const int handle = outfile_open(target.c_str(), &fd);
  if (handle < 0) return errno;
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    const int err = errno;
    outfile_abort(handle);
    return err;
  }
  return outfile_commit(handle);
}

mode_t created_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// What the user set up for a file before a run replaces it, and what must be
// found afterwards.
struct SetUpCase {
  const char *what;
  mode_t mode;        // of the old file, 0 for none
  bool other_owner;   // the old file belongs to another user and group
  const char *link;   // current.param is a symbolic link to this ("" for none)
  const char *file;   // the file that holds the model, in the scratch folder
  bool hard_link;     // the old file has a second name, second.param
};

TEST(Outfile, ReplacementKeepsWhatTheUserSetUp) {
  const bool root = geteuid() == 0;
  const SetUpCase cases[] = {
      {"private model", 0600, false, "", "current.param", false},
      {"group-readable model", 0640, false, "", "current.param", false},
      {"executable script", 0750, false, "", "current.param", false},
      {"another user's private model", 0600, true, "", "current.param", false},
      // Root may write a write-protected file in place, so it may replace it.
      {"write-protected model written by root", 0444, false, "", "current.param", false},
      {"link to a file that exists", 0640, false, "store/run6.param", "store/run6.param", false},
      {"link to a file not made yet", 0, false, "store/run7.param", "store/run7.param", false},
      // link.param leads on to store/run7.param.
      {"link to a link to a file not made yet", 0, false, "link.param", "store/run7.param", false},
      {"file with a second name", 0644, false, "", "current.param", true},
  };
  for (const SetUpCase &c : cases) {
    SCOPED_TRACE(c.what);
    if ((c.other_owner || c.mode == 0444) && !root) continue;  // needs root's rights
    Scratch scratch;
    const std::string dir = scratch.path();
    fs::create_directory(dir + "/store");
    const std::string name = dir + "/current.param";
    const std::string file = dir + "/" + c.file;
    if (c.link[0] != '\0') {
      ASSERT_EQ(symlink(c.link, name.c_str()), 0);
      ASSERT_EQ(symlink("store/run7.param", (dir + "/link.param").c_str()), 0);
    }
    if (c.mode != 0) {
      write_file(file, "old model\n");
      ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
      if (c.other_owner) {
        ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
      }
    }
    if (c.hard_link) {
      ASSERT_EQ(link(file.c_str(), (dir + "/second.param").c_str()), 0);
    }
    struct stat before = {};
    stat(file.c_str(), &before);

    ASSERT_EQ(replace_with(name, "new model\n"), 0);

    EXPECT_EQ(read_file(file), "new model\n");
    struct stat after = {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, c.mode != 0 ? c.mode : created_mode());
    if (c.mode != 0) {
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(after.st_gid, before.st_gid);
    }
    struct stat link_info = {};
    ASSERT_EQ(lstat(name.c_str(), &link_info), 0);
    EXPECT_EQ(S_ISLNK(link_info.st_mode), c.link[0] != '\0');
    // The other name of a hard-linked file keeps the old contents.
    if (c.hard_link) {
      EXPECT_EQ(read_file(dir + "/second.param"), "old model\n");
    }
    EXPECT_EQ(scratch.hidden_files(), std::vector<std::string>{});
    EXPECT_EQ(scratch.hidden_files("store"), std::vector<std::string>{});
  }
}

// Run as an ordinary user: a file its owner may not write is refused, and a
// folder the user may not write is named as the cause. The old file stays.
TEST(Outfile, RefusesWhatTheUserMayNotWrite) {
  struct RefusedCase {
    const char *what;
    mode_t file_mode;    // 0 for no old file
    mode_t folder_mode;
    bool folder_named;   // outfile_failed_folder() names the folder
  };
  const RefusedCase cases[] = {
      {"write-protected model", 0444, 0755, false},
      {"writable model in a folder that is not writable", 0644, 0555, true},
      {"new model in a folder that is not writable", 0, 0555, true},
  };
  for (const RefusedCase &c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    const std::string folder = scratch.path() + "/ro";
    fs::create_directory(folder);
    const std::string name = folder + "/m.param";
    if (c.file_mode != 0) {
      write_file(name, "old model\n");
      chmod(name.c_str(), c.file_mode);
    }
    chmod(folder.c_str(), c.folder_mode);
    scratch.give_to_nobody();
    const std::string expected_folder = c.folder_named ? folder : "";
    const int status = as_ordinary_user([&] {
      int fd = -1;
      const bool refused = outfile_open(name.c_str(), &fd) < 0 && errno == EACCES;
      return refused && expected_folder == outfile_failed_folder() ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    if (c.file_mode != 0) {
      EXPECT_EQ(read_file(name), "old model\n");
    }
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(scratch.hidden_files("ro"), std::vector<std::string>{});
  }
}

// A chain of links in a private folder, link0 -> link1 -> ... -> the model:
// 40 links, as many as the system follows in one name, lead to the model,
// which is replaced while every link stays; one more is refused as a loop,
// leaving the model as it was and no temporary file.
TEST(Outfile, ChainOfLinksIsFollowedUpToTheSystemsLimit) {
  const struct {
    int links;
    int error;
  } cases[] = {{40, 0}, {41, ELOOP}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.links) + " links");
    Scratch scratch;
    const std::string dir = scratch.path();
    ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
    write_file(dir + "/model.param", "old model\n");
    for (int i = 0; i < c.links; i++) {
      const std::string next = i + 1 < c.links ? "link" + std::to_string(i + 1) : "model.param";
      ASSERT_EQ(symlink(next.c_str(), (dir + "/link" + std::to_string(i)).c_str()), 0);
    }
    EXPECT_EQ(replace_with(dir + "/link0", "new model\n"), c.error);
    EXPECT_EQ(read_file(dir + "/model.param"), c.error == 0 ? "new model\n" : "old model\n");
    for (int i = 0; i < c.links; i++)
      EXPECT_TRUE(fs::is_symlink(dir + "/link" + std::to_string(i))) << i;
    EXPECT_EQ(scratch.hidden_files(), std::vector<std::string>{});
  }
}

TEST(Outfile, DeviceIsWrittenInPlaceAndDirectoryRefused) {
  EXPECT_EQ(replace_with("/dev/null", "nothing\n"), 0);
  struct stat info;
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  Scratch scratch;
  EXPECT_EQ(replace_with(scratch.path(), "x"), EISDIR);
  EXPECT_EQ(replace_with(scratch.path() + "/", "x"), EISDIR);
  EXPECT_EQ(replace_with(scratch.path() + "/missing/m", "x"), ENOENT);
  EXPECT_EQ(std::string(outfile_failed_folder()), scratch.path() + "/missing");
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

// ---- the order of the steps on the disk ---------------------------------------

// The file-system calls of a replacement, as this test binary sees them: it
// puts its own fsync and rename in front of the C library's.
std::vector<std::string> *disk_log = nullptr;

std::string path_of(int fd) {
  char buf[4096];
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "?";
}

}  // namespace

extern "C" int fsync(int fd) {
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  if (disk_log != nullptr) disk_log->push_back("fsync " + path_of(fd));
  return real(fd);
}

extern "C" int rename(const char *from, const char *to) noexcept {
  static auto real = reinterpret_cast<int (*)(const char *, const char *)>(dlsym(RTLD_NEXT, "rename"));
  if (disk_log != nullptr) disk_log->push_back(std::string("rename ") + from + " " + to);
  return real(from, to);
}

// Set in a child: the next unlink first sends the process this signal, as
// if it came just before the file was removed.
int signal_at_unlink = 0;

extern "C" int unlink(const char *path) noexcept {
  static auto real = reinterpret_cast<int (*)(const char *)>(dlsym(RTLD_NEXT, "unlink"));
  if (const int sig = signal_at_unlink) {
    signal_at_unlink = 0;
    raise(sig);
  }
  return real(path);
}

namespace {

TEST(Outfile, DataIsOnTheDiskBeforeTheNameMovesAndTheFolderAfter) {
  Scratch scratch;
  const std::string dir = fs::canonical(scratch.path()).string();
  const std::string name = dir + "/m.param";
  std::vector<std::string> log;
  int fd = -1;
  const int handle = outfile_open(name.c_str(), &fd);
  ASSERT_GE(handle, 0);
  const std::string temp = path_of(fd);
  ASSERT_EQ(write(fd, "model\n", 6), 6);
  disk_log = &log;
  const int err = outfile_commit(handle);
  disk_log = nullptr;
  ASSERT_EQ(err, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"fsync " + temp, "rename " + temp + " " + name,
                                           "fsync " + dir}));
}

// ---- signals --------------------------------------------------------------------

// Forks a child that opens a replacement of target, writes to it, then runs
// end(); returns the child's wait status.
template <typename End>
int child_ending_with_replacement(const std::string &target, End end) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    int fd = -1;
    if (outfile_open(target.c_str(), &fd) < 0) _exit(100);
    if (write(fd, "half a model", 12) != 12) _exit(101);
    end(fd);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(Outfile, EverySignalThatEndsTheProgramRemovesTheTemporaryFile) {
  // Every signal whose default action ends the process, the trap and the
  // stack fault included, and each real-time signal.
  std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,
                              SIGBUS,  SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE,
                              SIGALRM, SIGTERM,   SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                              SIGPROF, SIGPOLL,   SIGPWR,  SIGSYS};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) signals.push_back(sig);
  // No core files of the signals that dump one.
  const struct rlimit no_core = {0, 0};
  for (int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    Scratch scratch;
    const std::string name = scratch.path() + "/m.param";
    write_file(name, "old model\n");
    const int status = child_ending_with_replacement(name, [&](int) {
      setrlimit(RLIMIT_CORE, &no_core);
      raise(sig);
    });
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's own handler of a program fault reports it and exits.
    if ((sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE) && WIFEXITED(status)) {
      EXPECT_NE(WEXITSTATUS(status), 0);
      EXPECT_EQ(scratch.hidden_files(), std::vector<std::string>{});
      continue;
    }
#endif
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(read_file(name), "old model\n");
    EXPECT_EQ(scratch.hidden_files(), std::vector<std::string>{});
  }
}

// A signal that ends the process while the held files are being removed
// (the program is on its way out) still finds the file it interrupted.
TEST(Outfile, SignalDuringTheCleanUpLeavesNoTemporaryFile) {
  Scratch scratch;
  const std::string name = scratch.path() + "/m.param";
  write_file(name, "old model\n");
  const int status = child_ending_with_replacement(name, [](int) {
    signal_at_unlink = SIGTERM;
    outfile_remove_held();
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(read_file(name), "old model\n");
  EXPECT_EQ(scratch.hidden_files(), std::vector<std::string>{});
}

// The two that a run meets by itself: a file larger than the limit of the
// shell, and a reader of its output that has gone.
TEST(Outfile, FileSizeLimitAndBrokenPipeEndTheProgramByTheirSignals) {
  Scratch scratch;
  const std::string name = scratch.path() + "/m.param";
  write_file(name, "old model\n");
  const struct rlimit no_core = {0, 0};
  int status = child_ending_with_replacement(name, [&](int fd) {
    setrlimit(RLIMIT_CORE, &no_core);
    const struct rlimit small = {100 * 1024, 100 * 1024};
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string block(64 * 1024, 'x');
    for (int i = 0; i < 10; i++)
      if (write(fd, block.data(), block.size()) < 0) _exit(2);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

  status = child_ending_with_replacement(name, [](int) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) _exit(3);
    close(pipe_fds[0]);
    if (write(pipe_fds[1], "report\n", 7) < 0) _exit(4);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
  EXPECT_EQ(read_file(name), "old model\n");
  EXPECT_EQ(scratch.hidden_files(), std::vector<std::string>{});
}

TEST(Outfile, OnlyTheHolderRemovesItsFilesAndADroppedFileStays) {
  Scratch scratch;
  const std::string own = scratch.path() + "/own.tmp";
  const std::string dropped = scratch.path() + "/dropped.tmp";
  write_file(own, "");
  write_file(dropped, "");
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int id = outfile_hold(own.c_str());
    outfile_drop(outfile_hold(dropped.c_str()));
    // A child forked while the file is held leaves it when it ends.
    const pid_t child = fork();
    if (child == 0) std::exit(0);
    waitpid(child, nullptr, 0);
    std::exit(id >= 0 && access(own.c_str(), F_OK) == 0 ? 7 : 8);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 7);
  // The holder's own exit removed its file.
  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(fs::exists(dropped));
}

}  // namespace
