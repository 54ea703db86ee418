// Files removed at every way out of the process, and output files written
// beside the file they replace and renamed over it once on the disk.
#include "outfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// ---- files held for removal -------------------------------------------------

constexpr int kHeldFiles = 32;
constexpr size_t kPathMax = 4096;

// Read by the signal handler: a slot's path and owner are only used while
// held is set, and held is set last.
struct HeldFile {
  char path[kPathMax];
  pid_t owner;                 // the process that made the file
  volatile sig_atomic_t held;  // 1 while the file must go at exit
};
HeldFile held_files[kHeldFiles];

// The signals caught, with the action found when they were caught.
struct sigaction previous_action[NSIG];
bool caught[NSIG];
sigset_t caught_set;

// A fault raised by the processor (not sent by a process) comes back when
// the faulting instruction is run again under the previous action; raising
// it as well would hide what the fault was from a handler there.
bool is_fault(int sig, const siginfo_t *info) {
  const bool fault_signal = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
  return fault_signal && info != nullptr && info->si_code > 0;
}

void remove_held_at_exit() { outfile_remove_held(); }

// Removes the files, then hands the signal to the action that was there
// before: the default ends the process by this signal (the signal is held
// back until the handler returns), another module's handler runs as it
// would have.
void end_by_signal(int sig, siginfo_t *info, void *) {
  const int saved = errno;
  outfile_remove_held();
  sigaction(sig, &previous_action[sig], nullptr);
  if (!is_fault(sig, info)) raise(sig);
  errno = saved;
}

// Every signal whose default action ends the process. The debugger's trap
// signal is left to the debugger.
void add_ending_signals(sigset_t *set) {
  sigemptyset(set);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGXFSZ,
                  SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGSYS, SIGABRT, SIGSEGV, SIGBUS,
                  SIGFPE, SIGILL})
    sigaddset(set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) sigaddset(set, sig);
}

void install_once() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(remove_held_at_exit);
  sigset_t ending;
  add_ending_signals(&ending);
  sigemptyset(&caught_set);
  for (int sig = 1; sig < NSIG; sig++) {
    if (sigismember(&ending, sig) != 1) continue;
    struct sigaction &old = previous_action[sig];
    if (sigaction(sig, nullptr, &old) != 0) continue;
    // An ignored signal (a hang-up under nohup, a broken pipe the caller
    // chose to ignore) stays ignored.
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
    caught[sig] = true;
    sigaddset(&caught_set, sig);
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = end_by_signal;
  sa.sa_mask = caught_set;  // one clean-up at a time
  sa.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
  for (int sig = 1; sig < NSIG; sig++)
    if (caught[sig]) sigaction(sig, &sa, nullptr);
}

// Holds the caught signals back while a file is made and held, so that no
// signal finds it made but not yet held.
class SignalsHeldBack {
 public:
  SignalsHeldBack() { sigprocmask(SIG_BLOCK, &caught_set, &old_); }
  ~SignalsHeldBack() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeldBack(const SignalsHeldBack &) = delete;
  SignalsHeldBack &operator=(const SignalsHeldBack &) = delete;

 private:
  sigset_t old_;
};

// ---- replacements -------------------------------------------------------------

struct Replacement {
  bool used = false;
  int fd = -1;
  int hold = -1;        // the temporary file's hold, -1 when written directly
  std::string temp;     // the temporary file ("" when written directly)
  std::string target;   // the name renamed over, links followed
};

constexpr int kReplacements = 32;
Replacement replacements[kReplacements];

std::string failed_folder;

constexpr int kMaxLinks = 40;  // as the system's own limit on a path

// Follows symbolic links from path to a name that is no link or does not
// exist. False with errno set when a link cannot be read or they loop.
bool follow_links(const char *path, std::string *name) {
  *name = path;
  for (int hops = 0; hops <= kMaxLinks; hops++) {
    struct stat info;
    if (lstat(name->c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    std::string link(kPathMax, '\0');
    const ssize_t n = readlink(name->c_str(), link.data(), link.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) >= link.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    link.resize(static_cast<size_t>(n));
    // A relative link is read from the link's own folder.
    const size_t cut = name->rfind('/');
    *name = (link[0] == '/' || cut == std::string::npos) ? link : name->substr(0, cut + 1) + link;
  }
  errno = ELOOP;
  return false;
}

// The mode a file created by open gets: 0666 less the umask, read once.
mode_t created_file_mode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

int free_replacement() {
  for (int i = 0; i < kReplacements; i++)
    if (!replacements[i].used) return i;
  return -1;
}

Replacement *find_replacement(int handle) {
  if (handle < 0 || handle >= kReplacements || !replacements[handle].used) return nullptr;
  return &replacements[handle];
}

void release(Replacement *r) {
  outfile_drop(r->hold);
  *r = Replacement();
}

// Syncs the folder that holds name, so that the rename itself survives a
// power loss. A folder that cannot be opened for reading (write and search
// permission only) is left to the system.
void sync_folder(const std::string &name) {
  const size_t cut = name.rfind('/');
  const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : name.substr(0, cut);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

int outfile_hold(const char *path) {
  if (path == nullptr || std::strlen(path) >= kPathMax) {
    errno = ENAMETOOLONG;
    return -1;
  }
  install_once();
  for (int i = 0; i < kHeldFiles; i++) {
    HeldFile &slot = held_files[i];
    if (slot.held) continue;
    std::memcpy(slot.path, path, std::strlen(path) + 1);
    slot.owner = getpid();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.held = 1;
    return i;
  }
  errno = EMFILE;
  return -1;
}

void outfile_drop(int id) {
  if (id >= 0 && id < kHeldFiles) held_files[id].held = 0;
}

void outfile_remove_held(void) {
  const pid_t self = getpid();
  for (HeldFile &slot : held_files)
    if (slot.held && slot.owner == self) {
      slot.held = 0;
      unlink(slot.path);
    }
}

int outfile_open(const char *target, int *fd) {
  failed_folder.clear();
  if (target == nullptr || target[0] == '\0') {
    errno = ENOENT;
    return -1;
  }
  const int handle = free_replacement();
  if (handle < 0) {
    errno = EMFILE;
    return -1;
  }
  Replacement r;
  if (!follow_links(target, &r.target)) return -1;

  struct stat old;
  const bool exists = stat(r.target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    // Nothing to replace on a device or a FIFO; a directory fails here.
    r.fd = open(r.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (r.fd < 0) return -1;
  } else {
    // A file its owner has write-protected is refused, as an open for
    // writing in place would refuse it: the rename needs only the folder.
    if (exists && faccessat(AT_FDCWD, r.target.c_str(), W_OK, AT_EACCESS) != 0) return -1;
    // ".<name>.XXXXXX" beside the file: a rename within one folder is one
    // step, and the name is kept short enough for any file system.
    const size_t cut = r.target.rfind('/');
    const std::string dir = cut == std::string::npos ? "" : r.target.substr(0, cut + 1);
    const std::string base = cut == std::string::npos ? r.target : r.target.substr(cut + 1);
    if (base.empty()) {
      errno = EISDIR;
      return -1;
    }
    r.temp = dir + "." + base.substr(0, 64) + ".XXXXXX";
    install_once();
    SignalsHeldBack held_back;
    r.fd = mkostemp(r.temp.data(), O_CLOEXEC);
    if (r.fd < 0) {
      const int err = errno;
      failed_folder = dir.empty() ? "." : dir.size() == 1 ? dir : dir.substr(0, dir.size() - 1);
      errno = err;
      return -1;
    }
    r.hold = outfile_hold(r.temp.c_str());
    if (r.hold < 0) {
      const int err = errno;
      close(r.fd);
      unlink(r.temp.c_str());
      errno = err;
      return -1;
    }
    if (exists) {
      // The owner and group first: a change of owner may clear mode bits.
      if (fchown(r.fd, old.st_uid, old.st_gid) != 0) {
        // Not allowed to give the file away: the group at least, when the
        // process belongs to it; else the new file is wholly its own.
        const int kept_group = fchown(r.fd, static_cast<uid_t>(-1), old.st_gid);
        (void)kept_group;
      }
      fchmod(r.fd, old.st_mode & 0777);
    } else {
      fchmod(r.fd, created_file_mode());
    }
  }
  r.used = true;
  replacements[handle] = r;
  *fd = r.fd;
  return handle;
}

const char *outfile_failed_folder(void) { return failed_folder.c_str(); }

int outfile_commit(int handle) {
  Replacement *r = find_replacement(handle);
  if (r == nullptr) return EBADF;
  int err = 0;
  if (r->hold < 0) {
    if (close(r->fd) != 0) err = errno;
    release(r);
    return err;
  }
  // The data reaches the disk before the name moves: else a power loss may
  // leave the new name on an empty file, the very loss the rename prevents.
  if (fsync(r->fd) != 0 && errno != EINVAL) err = errno;
  if (close(r->fd) != 0 && err == 0) err = errno;
  if (err == 0 && rename(r->temp.c_str(), r->target.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(r->temp.c_str());
    release(r);
    return err;
  }
  const std::string target = r->target;
  release(r);
  sync_folder(target);
  return 0;
}

void outfile_abort(int handle) {
  Replacement *r = find_replacement(handle);
  if (r == nullptr) return;
  close(r->fd);
  if (r->hold >= 0) unlink(r->temp.c_str());
  release(r);
}
