// Files removed at every way out of the process, and output files written
// beside the file they replace and renamed over it once on the disk.
#include "outfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
// it as well would hide what the fault was from a handler there. A trap is
// no such fault: the instruction after it runs next, so it is raised again.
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

// Every signal whose default action ends the process. A debugger sees its
// trap signal before any handler does, so catching it costs a debugger
// nothing.
void add_ending_signals(sigset_t *set) {
  sigemptyset(set);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGXFSZ,
                  SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGSYS, SIGABRT, SIGSEGV, SIGBUS,
                  SIGFPE, SIGILL, SIGTRAP})
    sigaddset(set, sig);
#ifdef SIGSTKFLT
  sigaddset(set, SIGSTKFLT);
#endif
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
  std::vector<char> capability;  // the old file's, set again once written
  // The new file could not be given the old file's owner: its content is
  // copied into the old file (this one) instead of renamed over it.
  bool in_place = false;
  dev_t old_dev = 0;
  ino_t old_ino = 0;
};

constexpr int kReplacements = 32;
Replacement replacements[kReplacements];

std::string failed_folder;
std::string refusal;  // why the last open refused, where errno does not say it

constexpr int kMaxLinks = 40;  // as the system's own limit on a path

// The folder that holds name: "." for a bare name, "/" at the root.
std::string folder_of(const std::string &name) {
  const size_t cut = name.rfind('/');
  return cut == std::string::npos ? "." : cut == 0 ? "/" : name.substr(0, cut);
}

// ---- the descriptors the caller handed over ------------------------------------

// The descriptors open when the program started, before it opened any file
// of its own: only these may be named as outputs (/dev/fd/N). A name of a
// descriptor the program opened itself would write into that file, one of
// its own temporary files among them.
std::vector<int> &start_descriptors() {
  static std::vector<int> *open_at_start = new std::vector<int>;
  return *open_at_start;
}

// Runs before any constructor of the program itself and before main.
__attribute__((constructor(101))) void record_start_descriptors() {
  std::vector<int> &found = start_descriptors();
  found.clear();
  if (DIR *dir = opendir("/proc/self/fd")) {
    const int own = dirfd(dir);
    while (const dirent *entry = readdir(dir)) {
      char *end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end != entry->d_name && *end == '\0' && fd != own) found.push_back(static_cast<int>(fd));
    }
    closedir(dir);
  } else {
    for (int fd = 0; fd < 1024; fd++)
      if (fcntl(fd, F_GETFD) >= 0) found.push_back(fd);
  }
  std::sort(found.begin(), found.end());
}

bool handed_over(int descriptor) {
  const std::vector<int> &open_at_start = start_descriptors();
  return std::binary_search(open_at_start.begin(), open_at_start.end(), descriptor);
}

// False with errno and the refusal set when descriptor is not one the
// caller handed over.
bool may_use_descriptor(int descriptor) {
  if (handed_over(descriptor)) return true;
  std::string open_ones;
  for (int fd : start_descriptors())
    open_ones += (open_ones.empty() ? "" : ", ") + std::to_string(fd);
  refusal = "descriptor " + std::to_string(descriptor) +
            " was not open when the program started (the descriptors open then: " +
            (open_ones.empty() ? std::string("none") : open_ones) + ")";
  errno = EBADF;
  return false;
}

// The descriptor that name stands for when it names one of this process's
// own (a number in /proc/self/fd, which /dev/fd and /dev/stdout lead to);
// -1 for any other name.
int own_descriptor(const std::string &name) {
  const size_t cut = name.rfind('/');
  if (cut == std::string::npos) return -1;
  const std::string number = name.substr(cut + 1);
  if (number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  char *real = realpath(folder_of(name).c_str(), nullptr);
  if (real == nullptr) return -1;
  const std::string folder = real;
  std::free(real);
  const std::string self = "/proc/" + std::to_string(getpid());
  if (folder != self + "/fd" && folder != self + "/task/" + std::to_string(gettid()) + "/fd")
    return -1;
  return std::stoi(number);
}

// The folder of name when it is sticky and world-writable (a shared
// temporary folder) and owner, the owner of name, is neither the user nor
// the folder's owner: another user may have put name there. "" otherwise.
std::string untrusted_shared_folder(const std::string &name, uid_t owner) {
  const std::string folder_name = folder_of(name);
  struct stat folder;
  if (stat(folder_name.c_str(), &folder) != 0) return "";
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  if ((folder.st_mode & kShared) != kShared) return "";
  if (owner == geteuid() || owner == folder.st_uid) return "";
  return folder_name;
}

// A symbolic link in a sticky, world-writable folder (a shared temporary
// folder) is followed only when it belongs to the user or to the folder's
// owner, the rule by which the system protects such links: another user
// could plant it to send the output onto any file this user may write.
// False with errno and the refusal set when link may not be followed.
bool may_follow(const std::string &link, const struct stat &info) {
  if (untrusted_shared_folder(link, info.st_uid).empty()) return true;
  refusal = "symbolic link " + link +
            " is not followed, as it lies in a sticky world-writable folder and belongs neither "
            "to the user nor to the folder's owner";
  errno = EACCES;
  return false;
}

// The target of the symbolic link name. False with errno set when it
// cannot be read or is longer than a path may be.
bool read_link(const std::string &name, std::string *target) {
  target->assign(kPathMax, '\0');
  const ssize_t n = readlink(name.c_str(), target->data(), target->size());
  if (n < 0) return false;
  if (static_cast<size_t>(n) >= target->size()) {
    errno = ENAMETOOLONG;
    return false;
  }
  target->resize(static_cast<size_t>(n));
  return true;
}

// Checks every symbolic link met on the way through the folders of name
// (the links in a folder's name and in the targets of those links), by the
// rule of may_follow, without relying on the system's own protection,
// which may be switched off. A part that does not exist ends the walk: what
// comes after it cannot be a link yet. False with errno and the refusal set
// when a link may not be followed, cannot be read, or they loop.
bool folder_links_allowed(const std::string &name) {
  const size_t cut = name.rfind('/');
  if (cut == std::string::npos) return true;
  std::string rest = name.substr(0, cut + 1);  // still to walk
  std::string done;                            // walked: no links in it
  int hops = 0;
  while (!rest.empty()) {
    if (rest[0] == '/') {  // from the root again
      done.assign(1, '/');
      const size_t keep = rest.find_first_not_of('/');
      rest.erase(0, keep == std::string::npos ? rest.size() : keep);
      continue;
    }
    const size_t end = rest.find('/');
    const std::string part = rest.substr(0, end);
    rest.erase(0, end == std::string::npos ? rest.size() : end + 1);
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    if (part.empty()) continue;
    const std::string next = done.empty() ? part : done.back() == '/' ? done + part : done + "/" + part;
    struct stat info;
    if (part != "." && part != ".." && lstat(next.c_str(), &info) != 0) return true;
    if (part == "." || part == ".." || !S_ISLNK(info.st_mode)) {
      done = next;
      continue;
    }
    if (++hops > kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    std::string link;
    if (!may_follow(next, info) || !read_link(next, &link)) return false;
    // The link's target takes its place; a relative one is read from the
    // folder walked so far.
    rest = rest.empty() ? link : link + "/" + rest;
  }
  return true;
}

// A regular file or FIFO in a sticky, world-writable folder that belongs
// neither to the user nor to the folder's owner may have been planted there
// by another user under the name a run is about to write: to keep what is
// written (a file its planter owns and may read), or to take it (a FIFO its
// planter reads), or to make the run wait for ever. Refused for every user,
// root included, before anything is opened. False with errno and the
// refusal set when name, of info, is such a file.
bool not_planted(const std::string &name, const struct stat &info) {
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) return true;
  const std::string folder_name = untrusted_shared_folder(name, info.st_uid);
  if (folder_name.empty()) return true;
  refusal = std::string(S_ISFIFO(info.st_mode) ? "FIFO " : "file ") + name +
            " is not written, as it lies in the sticky world-writable folder " + folder_name +
            " and belongs neither to the user nor to the folder's owner";
  errno = EACCES;
  return false;
}

// The refusal of a file that no write may change.
constexpr const char *kImmutableFile =
    "the file has the immutable attribute, so it can't be changed";

// The attributes (append-only, immutable) of a file or folder, 0 when they
// cannot be read (a file system without them, a file the user may not read).
unsigned attributes_of(const std::string &name, bool folder) {
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                        (folder ? O_DIRECTORY : O_NOFOLLOW));
  if (fd < 0) return 0;
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
  close(fd);
  return static_cast<unsigned>(flags);
}

// An append-only or immutable folder lets no temporary file be renamed or
// removed, and an immutable one none be made; an append-only or immutable
// file cannot be replaced. Known before any work, so that a run does not end
// in a rename that cannot be made and leave its temporary file behind.
// False with errno and the refusal set when target, a regular file when
// exists, cannot be replaced so.
bool attributes_let_replace(const std::string &target, bool exists) {
  const std::string folder = folder_of(target);
  const unsigned of_folder = attributes_of(folder, true);
  const char *why = (of_folder & FS_IMMUTABLE_FL) ? "immutable"
                    : (of_folder & FS_APPEND_FL)  ? "append-only"
                                                  : nullptr;
  if (why != nullptr) {
    refusal = "the folder " + folder + " has the " + why +
              " attribute, so no file in it can be replaced";
    errno = EPERM;
    return false;
  }
  const unsigned of_file = exists ? attributes_of(target, false) : 0;
  if (of_file & (FS_IMMUTABLE_FL | FS_APPEND_FL)) {
    refusal = (of_file & FS_IMMUTABLE_FL)
                  ? kImmutableFile
                  : "the file has the append-only attribute, so it can only be appended to";
    errno = EPERM;
    return false;
  }
  return true;
}

// An immutable file takes no lines, and an immutable folder no new file.
// False with errno and the refusal set when target cannot be appended to.
bool attributes_let_append(const std::string &target, bool exists) {
  if (exists ? (attributes_of(target, false) & FS_IMMUTABLE_FL) != 0
             : (attributes_of(folder_of(target), true) & FS_IMMUTABLE_FL) != 0) {
    refusal = exists ? kImmutableFile
                     : "the folder " + folder_of(target) +
                           " has the immutable attribute, so no file can be made in it";
    errno = EPERM;
    return false;
  }
  return true;
}

// Where an output name leads: one of the process's descriptors, or a name
// that is no symbolic link (it may not exist yet).
struct Destination {
  int descriptor = -1;
  std::string name;
};

// Follows symbolic links from path. False with errno set when a link cannot
// be read, may not be followed, or they loop.
bool follow_links(const char *path, Destination *to) {
  std::string name = path;
  for (int hops = 0; hops <= kMaxLinks; hops++) {
    if (!folder_links_allowed(name)) return false;
    to->descriptor = own_descriptor(name);
    to->name = name;
    struct stat info;
    if (to->descriptor >= 0 || lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return true;
    std::string link;
    if (!may_follow(name, info) || !read_link(name, &link)) return false;
    // A relative link is read from the link's own folder.
    const size_t cut = name.rfind('/');
    name = (link[0] == '/' || cut == std::string::npos) ? link : name.substr(0, cut + 1) + link;
  }
  errno = ELOOP;
  return false;
}

// A copy of one of the process's descriptors to write through, after what
// is already there; -1 with errno set when it is not open for writing.
int write_through(int descriptor) {
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0) return -1;
  if ((flags & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return -1;
  }
  // What the program has printed there so far comes first.
  if (descriptor == fileno(stdout)) std::fflush(stdout);
  if (descriptor == fileno(stderr)) std::fflush(stderr);
  return fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}

// Whether the process may override the owner checks on files, as root may.
bool may_override_owners() {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return geteuid() == 0;
  return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// In a sticky folder only a file's owner, the folder's owner and root may
// rename over the file; another user may only write it. Known before any
// work, so that a run does not end in a rename that cannot be made. False
// with errno and the refusal set when old, in folder, may not be replaced.
bool may_replace(const struct stat &old, const std::string &folder) {
  struct stat info;
  if (stat(folder.c_str(), &info) != 0 || !(info.st_mode & S_ISVTX)) return true;
  const uid_t self = geteuid();
  if (old.st_uid == self || info.st_uid == self || may_override_owners()) return true;
  refusal = "another user's file in the sticky folder " + folder +
            " may be written but not replaced";
  errno = EPERM;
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

// ---- extended attributes and access lists ------------------------------------

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kDefaultAcl[] = "system.posix_acl_default";
// The system drops a file's capabilities at every write to it.
constexpr char kCapability[] = "security.capability";

// Reads a list or value of unknown size through read(buffer, size), which
// returns the size as the attribute calls do. False with errno set.
template <typename Read>
bool read_sized(Read read, std::vector<char> *out) {
  for (int tries = 0; tries < 8; tries++) {  // it may grow between the calls
    const ssize_t size = read(nullptr, 0);
    if (size < 0) return false;
    out->resize(static_cast<size_t>(size));
    if (size == 0) return true;
    const ssize_t n = read(out->data(), out->size());
    if (n >= 0) {
      out->resize(static_cast<size_t>(n));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  errno = ERANGE;
  return false;
}

// Gives the owning group of a stored access list (a 4-byte version, then
// entries of a 2-byte tag, a 2-byte permission and a 4-byte id) no more than
// the entry for others.
void narrow_owning_group(std::vector<char> *acl) {
  constexpr uint16_t kGroupObj = 0x04, kOther = 0x20;
  constexpr size_t kHeader = 4, kEntry = 8;
  uint16_t tag = 0, other = 0, perm = 0;
  for (size_t at = kHeader; at + kEntry <= acl->size(); at += kEntry) {
    std::memcpy(&tag, acl->data() + at, 2);
    if (tag == kOther) std::memcpy(&other, acl->data() + at + 2, 2);
  }
  for (size_t at = kHeader; at + kEntry <= acl->size(); at += kEntry) {
    std::memcpy(&tag, acl->data() + at, 2);
    if (tag != kGroupObj) continue;
    std::memcpy(&perm, acl->data() + at + 2, 2);
    perm &= other;
    std::memcpy(acl->data() + at + 2, &perm, 2);
  }
}

bool cannot_copy(const char *name) {
  const int err = errno;
  refusal = std::string("its extended attribute ") + name + " can't be copied onto the new file (" +
            std::strerror(err) + ")";
  errno = err;
  return false;
}

// Copies the access list and extended attributes of the file from onto fd,
// the owning group narrowed when the group was not kept; a capability is
// also kept in *capability. The new file of mode keeps no access list that
// the old one did not have (one a folder's default gave it). False with
// errno and the refusal set when one cannot be copied.
bool copy_attributes(int fd, const std::string &from, bool group_kept, mode_t mode,
                     std::vector<char> *capability) {
  std::vector<char> names;
  if (!read_sized([&](char *b, size_t n) { return llistxattr(from.c_str(), b, n); }, &names)) {
    if (errno == ENOTSUP) return true;  // a file system without them
    const int err = errno;
    refusal = std::string("its extended attributes can't be read (") + std::strerror(err) + ")";
    errno = err;
    return false;
  }
  bool had_acl = false;
  for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char *name = names.data() + at;
    if (std::strcmp(name, kDefaultAcl) == 0) continue;  // a folder's alone
    std::vector<char> value;
    const auto read_value = [&](char *b, size_t n) { return lgetxattr(from.c_str(), name, b, n); };
    if (!read_sized(read_value, &value)) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return cannot_copy(name);
    }
    if (std::strcmp(name, kAccessAcl) == 0) {
      had_acl = true;
      if (!group_kept) narrow_owning_group(&value);
    }
    if (std::strcmp(name, kCapability) == 0) *capability = value;
    // The system may have given the new file the same already (a security
    // label), which the user may not be allowed to set.
    std::vector<char> present;
    if (read_sized([&](char *b, size_t n) { return fgetxattr(fd, name, b, n); }, &present) &&
        present == value)
      continue;
    if (fsetxattr(fd, name, value.data(), value.size(), 0) != 0) return cannot_copy(name);
  }
  if (!had_acl && fremovexattr(fd, kAccessAcl) == 0) fchmod(fd, mode);
  return true;
}

// Gives the new file r->fd what the old file at r->target had: owner and
// group where the process may, mode, access list and extended attributes.
// Access is never wider than before: where the group cannot be kept, it gets
// no more than the old file gave others. False with errno and the refusal
// set when an attribute cannot be copied.
bool keep_old_attributes(Replacement *r, const struct stat &old) {
  const int fd = r->fd;
  // The owner and group first: a change of owner may clear mode bits.
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Not allowed to give the file away: the group at least, when the
    // process belongs to it; else the new file is wholly its own.
    const int kept_group = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    (void)kept_group;
  }
  struct stat made;
  const bool made_known = fstat(fd, &made) == 0;
  const bool group_kept = made_known && made.st_gid == old.st_gid;
  // A rename would hand another user's file to this one, and lock its
  // owner out of it: the old file takes the new content in place.
  if (!made_known || made.st_uid != old.st_uid) {
    r->in_place = true;
    r->old_dev = old.st_dev;
    r->old_ino = old.st_ino;
  }
  mode_t mode = old.st_mode & 0777;
  if (!group_kept) mode &= ~(070 & ~((old.st_mode & 07) << 3));
  fchmod(fd, mode);
  return copy_attributes(fd, r->target, group_kept, mode, &r->capability);
}

// Copies the complete new file of r into the old file at r->target, in
// place, so that the old file keeps its owner, group, access list,
// attributes and other names. Room for the new content is taken first, so
// that a disk too full for it leaves the old file whole; only a crash while
// the bytes are copied can leave it part old, part new. Returns 0 or the
// system error.
int copy_in_place(Replacement *r) {
  const int to = open(r->target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (to < 0) return errno;
  int err = 0;
  struct stat info;
  const off_t size = lseek(r->fd, 0, SEEK_END);
  if (fstat(to, &info) != 0 || size < 0) {
    err = errno;
  } else if (!S_ISREG(info.st_mode) || info.st_dev != r->old_dev || info.st_ino != r->old_ino) {
    err = ESTALE;  // another file took the name meanwhile
  } else if (size > info.st_size && fallocate(to, 0, info.st_size, size - info.st_size) != 0 &&
             errno != EOPNOTSUPP) {
    err = errno;
  }
  std::vector<char> buffer(size_t{1} << 16);
  for (off_t at = 0; err == 0 && at < size;) {
    const ssize_t n = pread(r->fd, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    for (ssize_t put = 0; put < n;) {
      const ssize_t w = pwrite(to, buffer.data() + put, static_cast<size_t>(n - put), at + put);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        err = errno;
        break;
      }
      put += w;
    }
    at += n;
  }
  if (err == 0 && ftruncate(to, size) != 0) err = errno;
  if (err == 0 && !r->capability.empty() &&
      fsetxattr(to, kCapability, r->capability.data(), r->capability.size(), 0) != 0)
    err = errno;
  if (err == 0 && fsync(to) != 0 && errno != EINVAL) err = errno;
  if (close(to) != 0 && err == 0) err = errno;
  return err;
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
  const int fd = open(folder_of(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Opens what is not a regular file in place: nothing to replace on a device,
// a FIFO or a terminal. Without wait a FIFO that no process reads is refused
// at once instead of waiting for a reader.
int open_in_place(const std::string &target, const struct stat &old, bool wait) {
  const int fd = open(target.c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (wait ? 0 : O_NONBLOCK), 0666);
  if (fd < 0) {
    if (errno == ENXIO && S_ISFIFO(old.st_mode)) refusal = "no process is reading the FIFO";
    return -1;
  }
  // The writes themselves wait for the reader as usual.
  if (!wait) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Makes the temporary file beside r->target and gives it what the old file
// had (old, when exists). False with errno set.
bool make_temporary(Replacement *r, bool exists, const struct stat &old) {
  // ".<name>.XXXXXX" beside the file: a rename within one folder is one
  // step, and the name is kept short enough for any file system.
  const size_t cut = r->target.rfind('/');
  const std::string dir = cut == std::string::npos ? "" : r->target.substr(0, cut + 1);
  const std::string base = cut == std::string::npos ? r->target : r->target.substr(cut + 1);
  if (base.empty()) {
    errno = EISDIR;
    return false;
  }
  if (exists && !may_replace(old, folder_of(r->target))) return false;
  r->temp = dir + "." + base.substr(0, 64) + ".XXXXXX";
  install_once();
  SignalsHeldBack held_back;
  r->fd = mkostemp(r->temp.data(), O_CLOEXEC);
  if (r->fd < 0) {
    const int err = errno;
    failed_folder = folder_of(r->target);
    errno = err;
    return false;
  }
  r->hold = outfile_hold(r->temp.c_str());
  bool kept = r->hold >= 0;
  if (kept && exists) {
    kept = keep_old_attributes(r, old);
  } else if (kept) {
    fchmod(r->fd, created_file_mode());
  }
  if (!kept) {
    const int err = errno;
    close(r->fd);
    unlink(r->temp.c_str());
    outfile_drop(r->hold);
    errno = err;
    return false;
  }
  return true;
}

// Forgets what the last request left (its folder, its refusal). False with
// errno ENOENT when target names no file.
bool start_request(const char *target) {
  failed_folder.clear();
  refusal.clear();
  if (target != nullptr && target[0] != '\0') return true;
  errno = ENOENT;
  return false;
}

int open_replacement(const char *target, int *fd, bool wait) {
  if (!start_request(target)) return -1;
  const int handle = free_replacement();
  if (handle < 0) {
    errno = EMFILE;
    return -1;
  }
  Replacement r;
  Destination to;
  if (!follow_links(target, &to)) return -1;
  if (to.descriptor >= 0) {
    if (!may_use_descriptor(to.descriptor)) return -1;
    r.fd = write_through(to.descriptor);
    if (r.fd < 0) return -1;
  } else {
    r.target = to.name;
    struct stat old;
    const bool exists = stat(r.target.c_str(), &old) == 0;
    if (exists && !not_planted(r.target, old)) return -1;
    if (exists && !S_ISREG(old.st_mode)) {
      r.fd = open_in_place(r.target, old, wait);  // a directory fails here
      if (r.fd < 0) return -1;
    } else {
      if (!attributes_let_replace(r.target, exists)) return -1;
      // A file its owner has write-protected is refused, as an open for
      // writing in place would refuse it: the rename needs only the folder.
      if (exists && faccessat(AT_FDCWD, r.target.c_str(), W_OK, AT_EACCESS) != 0) return -1;
      if (!make_temporary(&r, exists, old)) return -1;
    }
  }
  r.used = true;
  replacements[handle] = r;
  *fd = r.fd;
  return handle;
}

int open_for_append(const char *target) {
  if (!start_request(target)) return -1;
  // A name that changes between the checks and the open is checked again.
  for (int tries = 0; tries < 8; tries++) {
    Destination to;
    if (!follow_links(target, &to)) return -1;
    if (to.descriptor >= 0) {
      if (!may_use_descriptor(to.descriptor)) return -1;
      return write_through(to.descriptor);
    }
    struct stat old;
    if (lstat(to.name.c_str(), &old) != 0) {
      if (errno != ENOENT) return -1;
      // A new file is made by this open, never one that appeared meanwhile.
      const int fd = open(to.name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW |
                          O_CLOEXEC, 0666);
      if (fd >= 0 || errno != EEXIST) return fd;
      continue;
    }
    if (S_ISLNK(old.st_mode)) continue;  // made a link meanwhile
    if (!not_planted(to.name, old)) return -1;
    if (S_ISDIR(old.st_mode)) {
      errno = EISDIR;
      return -1;
    }
    if (S_ISREG(old.st_mode) && !attributes_let_append(to.name, true)) return -1;
    // A FIFO or a device is opened as ever, a FIFO waiting for its reader;
    // what was a regular file at the check is never waited for.
    const bool regular = S_ISREG(old.st_mode);
    const int fd = open(to.name.c_str(),
                        O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | (regular ? O_NONBLOCK : 0));
    if (fd < 0) return -1;
    struct stat opened;
    if (fstat(fd, &opened) != 0 || opened.st_dev != old.st_dev || opened.st_ino != old.st_ino) {
      close(fd);
      continue;
    }
    if (regular) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  errno = EAGAIN;
  return -1;
}

int check_output(const char *target, bool append) {
  if (!start_request(target)) return -1;
  Destination to;
  if (!follow_links(target, &to)) return -1;
  if (to.descriptor >= 0) {
    if (!may_use_descriptor(to.descriptor)) return -1;
    const int flags = fcntl(to.descriptor, F_GETFL);
    if (flags < 0) return -1;
    if ((flags & O_ACCMODE) == O_RDONLY) {
      errno = EBADF;
      return -1;
    }
    return 0;
  }
  struct stat old;
  const bool exists = stat(to.name.c_str(), &old) == 0;
  if (exists && !not_planted(to.name, old)) return -1;
  if (exists && S_ISDIR(old.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  if (exists && !S_ISREG(old.st_mode)) return 0;  // a FIFO or a device, opened when written
  if (append) {
    if (!attributes_let_append(to.name, exists)) return -1;
    if (exists) return faccessat(AT_FDCWD, to.name.c_str(), W_OK, AT_EACCESS);
    if (to.name.back() == '/') {
      errno = EISDIR;
      return -1;
    }
    return faccessat(AT_FDCWD, folder_of(to.name).c_str(), W_OK | X_OK, AT_EACCESS);
  }
  if (!attributes_let_replace(to.name, exists)) return -1;
  if (exists && faccessat(AT_FDCWD, to.name.c_str(), W_OK, AT_EACCESS) != 0) return -1;
  // A temporary file made and removed again finds the rest: a folder that
  // takes no new file, an attribute that cannot be copied.
  Replacement trial;
  trial.target = to.name;
  if (!make_temporary(&trial, exists, old)) return -1;
  unlink(trial.temp.c_str());
  outfile_drop(trial.hold);
  close(trial.fd);
  return 0;
}

}  // namespace

int outfile_check(const char *target, int append) { return check_output(target, append != 0); }

int outfile_open_append(const char *target) { return open_for_append(target); }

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
      // Removed before it is let go: a signal that comes in between finds
      // the name still held and removes it itself.
      unlink(slot.path);
      slot.held = 0;
    }
}


int outfile_open(const char *target, int *fd) { return open_replacement(target, fd, true); }

int outfile_open_nowait(const char *target, int *fd) { return open_replacement(target, fd, false); }

const char *outfile_failed_folder(void) { return failed_folder.c_str(); }

const char *outfile_refusal(void) { return refusal.c_str(); }

int outfile_commit(int handle) {
  Replacement *r = find_replacement(handle);
  if (r == nullptr) return EBADF;
  int err = 0;
  if (r->hold < 0) {
    if (close(r->fd) != 0) err = errno;
    release(r);
    return err;
  }
  if (r->in_place) {
    err = copy_in_place(r);
    // The temporary file goes before its name is let go (a signal between
    // the two still finds it held).
    unlink(r->temp.c_str());
    close(r->fd);
    release(r);
    return err;
  }
  if (!r->capability.empty() &&
      fsetxattr(r->fd, kCapability, r->capability.data(), r->capability.size(), 0) != 0)
    err = errno;
  // The data reaches the disk before the name moves: else a power loss may
  // leave the new name on an empty file, the very loss the rename prevents.
  if (err == 0 && fsync(r->fd) != 0 && errno != EINVAL) err = errno;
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
