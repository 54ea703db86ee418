// Opening files that stops the program on failure, closing that warns, and
// output files written beside the file they replace and renamed over it.
#include "files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "errors.h"

namespace {

// A stream opened for reading gets a buffer of 64 KiB instead of one file
// system block (often 4 KiB): the data readers take whole lines out of the
// stream, and a large block makes the system calls under them few.
constexpr size_t kReadBufferSize = size_t{1} << 16;

// The buffers of the read streams, by stream, until nn_fclose frees them.
// Never destroyed: a stream still open at exit keeps its buffer to the end.
std::unordered_map<FILE *, char *> &read_buffers() {
  static auto *buffers = new std::unordered_map<FILE *, char *>;
  return *buffers;
}

void give_read_buffer(FILE *file) {
  char *buffer = static_cast<char *>(std::malloc(kReadBufferSize));
  // Without one the stream keeps the library's buffer.
  if (buffer == nullptr) return;
  if (std::setvbuf(file, buffer, _IOFBF, kReadBufferSize) != 0) {
    std::free(buffer);
    return;
  }
  // An entry left under this address belonged to a stream that was closed
  // without nn_fclose; nothing uses its buffer any more.
  char *&slot = read_buffers()[file];
  std::free(slot);
  slot = buffer;
}

// Takes the buffer of a stream about to be closed out of the table; the
// caller frees it once the stream is closed (NULL when it has none).
char *take_read_buffer(FILE *file) {
  auto &buffers = read_buffers();
  auto it = buffers.find(file);
  if (it == buffers.end()) return nullptr;
  char *buffer = it->second;
  buffers.erase(it);
  return buffer;
}

// Files open for replacement: the stream, its temporary file and the file it
// replaces. The signal handler reads only temp and held, so that path lives
// in the slot itself.
struct ReplaceSlot {
  FILE *stream;                 // NULL when the slot is free
  char temp[4096];              // path of the temporary file
  volatile sig_atomic_t held;   // 1 while temp exists and must go at exit
  pid_t owner;                  // the process that made temp
  std::string target;           // the path renamed over at the close
};

constexpr int kReplaceSlots = 16;
ReplaceSlot replace_slots[kReplaceSlots];

const int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kNumEndSignals = sizeof kEndSignals / sizeof kEndSignals[0];
struct sigaction previous_action[kNumEndSignals];

// Only calls that are safe in a signal handler. A process removes only the
// files it made: a child forked between fork and exec (the viewer's start)
// must not remove its parent's, and a forked child removes its own.
void remove_temp_files() {
  const pid_t self = getpid();
  for (ReplaceSlot &slot : replace_slots)
    if (slot.held && slot.owner == self) {
      slot.held = 0;
      unlink(slot.temp);
    }
}

void remove_temp_files_at_exit() { remove_temp_files(); }

// Removes the temporary files, then hands the signal to the action that was
// there before (the default, or another library's clean-up, which ends the
// program the same way); the signal is blocked until the handler returns.
void end_by_signal(int sig) {
  const int saved = errno;
  remove_temp_files();
  for (int i = 0; i < kNumEndSignals; i++)
    if (kEndSignals[i] == sig) sigaction(sig, &previous_action[i], nullptr);
  raise(sig);
  errno = saved;
}

void install_removal_once() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(remove_temp_files_at_exit);
  for (int i = 0; i < kNumEndSignals; i++) {
    if (sigaction(kEndSignals[i], nullptr, &previous_action[i]) != 0) continue;
    // An ignored hang-up (under nohup) stays ignored.
    if (!(previous_action[i].sa_flags & SA_SIGINFO) && previous_action[i].sa_handler == SIG_IGN)
      continue;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = end_by_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(kEndSignals[i], &sa, nullptr);
  }
}

ReplaceSlot *find_slot(const FILE *stream) {
  if (stream == nullptr) return nullptr;
  for (ReplaceSlot &slot : replace_slots)
    if (slot.stream == stream) return &slot;
  return nullptr;
}

void release_slot(ReplaceSlot *slot, bool remove) {
  if (slot->held && remove) unlink(slot->temp);
  slot->held = 0;
  slot->stream = nullptr;
}

// The mode a file created by fopen gets: 0666 less the umask, read once.
mode_t created_file_mode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

[[noreturn]] void open_failed(const char *fname, const char *for_message) {
  fatal_error("nn_fopen: Can't open file %s %s.\n", fname ? fname : "(null)",
              for_message ? for_message : "");
}

// The system error of a write that has failed on ptr, 0 when none has. A
// write that fails with bytes left in the buffer fails again on a flush, with
// its error number; when the stream dropped them, the error number the caller
// found on entry (seen) is the failed write's, as far as one can tell.
int write_failure(FILE *ptr, int seen) {
  errno = 0;
  const bool flushed = std::fflush(ptr) == 0;
  if (flushed && !std::ferror(ptr)) return 0;
  if (errno != 0) return errno;
  return seen != 0 ? seen : EIO;
}

// Flushes and closes ptr; the system error of the first failure, else 0.
int flush_and_close(FILE *ptr, int seen) {
  int err = write_failure(ptr, seen);
  errno = 0;
  if (std::fclose(ptr) != 0 && err == 0) err = errno != 0 ? errno : EIO;
  return err;
}

[[noreturn]] void write_failed(const char *fname, const char *for_message, int err) {
  fatal_error("nn_fwrite: Can't write file %s %s: %s.\n", fname ? fname : "(null)",
              for_message ? for_message : "", std::strerror(err));
}

}  // namespace

FILE *nn_fopen(const char *fname, const char *type, const char *for_message) {
  FILE *file = (fname != nullptr && type != nullptr) ? std::fopen(fname, type) : nullptr;
  // fopen(dir, "r") succeeds on Linux and every read then fails, which a
  // reader would take for an empty file; a directory is no file to open.
  if (file != nullptr) {
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
      std::fclose(file);
      file = nullptr;
    }
  }
  if (file == nullptr) open_failed(fname, for_message);
  if (type[0] == 'r' && std::strchr(type, '+') == nullptr) give_read_buffer(file);
  return file;
}

void nn_fclose(FILE *ptr, const char *filename, const char *for_message) {
  // A write error earlier in the file's life counts as a failed close too:
  // fclose alone only reports the last flush.
  bool failed = ptr == nullptr;
  if (!failed) {
    failed = std::ferror(ptr) != 0;
    char *buffer = take_read_buffer(ptr);
    if (std::fclose(ptr) != 0) failed = true;
    std::free(buffer);
  }
  if (failed)
    warning("nn_fclose: Can't close file %s which was opened %s.\n", filename ? filename : "(null)",
            for_message ? for_message : "");
}

int nn_fwrite_status(FILE *ptr) {
  const bool flushed = std::fflush(ptr) == 0;
  return (flushed && !std::ferror(ptr)) ? 0 : -1;
}

FILE *nn_replace_open(const char *fname, const char *for_message) {
  if (fname == nullptr || fname[0] == '\0') open_failed(fname, for_message);
  struct stat info;
  if (stat(fname, &info) == 0 && !S_ISREG(info.st_mode)) {
    // Nothing to replace on a device or a FIFO (nn_fopen refuses a
    // directory with its own message).
    return nn_fopen(fname, "w", for_message);
  }
  ReplaceSlot *slot = nullptr;
  for (ReplaceSlot &candidate : replace_slots)
    if (candidate.stream == nullptr && !candidate.held) {
      slot = &candidate;
      break;
    }
  if (slot == nullptr)
    fatal_error("nn_replace_open: more than %d files open for replacement (%s)", kReplaceSlots,
                fname);

  // A symbolic link stays a link: the file it leads to is replaced.
  std::string name(fname);
  struct stat link_info;
  if (lstat(fname, &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
    if (char *real = realpath(fname, nullptr)) {
      name = real;
      std::free(real);
    }
  }
  // ".<name>.XXXXXX" beside the file: a rename within one directory is one
  // step, and the name is kept short enough for any file system.
  const size_t cut = name.rfind('/');
  const std::string dir = cut == std::string::npos ? "" : name.substr(0, cut + 1);
  const std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
  const std::string tmpl = dir + "." + base.substr(0, 64) + ".XXXXXX";
  if (base.empty() || tmpl.size() >= sizeof slot->temp) open_failed(fname, for_message);

  install_removal_once();
  std::memcpy(slot->temp, tmpl.c_str(), tmpl.size() + 1);
  const int fd = mkostemp(slot->temp, O_CLOEXEC);
  if (fd < 0) open_failed(fname, for_message);
  slot->owner = getpid();
  slot->held = 1;
  fchmod(fd, created_file_mode());
  FILE *file = fdopen(fd, "w");
  if (file == nullptr) {
    close(fd);
    release_slot(slot, true);
    open_failed(fname, for_message);
  }
  slot->stream = file;
  slot->target = name;
  return file;
}

void nn_replace_close(FILE *ptr, const char *fname, const char *for_message) {
  const int seen = errno;
  ReplaceSlot *slot = find_slot(ptr);
  if (const int err = flush_and_close(ptr, seen)) {
    if (slot != nullptr) release_slot(slot, true);
    write_failed(fname, for_message, err);
  }
  if (slot == nullptr) return;  // written directly
  if (std::rename(slot->temp, slot->target.c_str()) != 0) {
    const int err = errno;
    release_slot(slot, true);
    fatal_error("nn_fclose: Can't replace file %s %s: %s.\n", fname ? fname : "(null)",
                for_message ? for_message : "", std::strerror(err));
  }
  release_slot(slot, false);
}

void nn_fwrite_check(FILE *ptr, const char *fname, const char *for_message) {
  const int seen = errno;
  if (!std::ferror(ptr)) return;
  write_failed(fname, for_message, write_failure(ptr, seen));
}
