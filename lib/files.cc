// Opening files that stops the program on failure, closing that warns, and
// output files written beside the file they replace and renamed over it.
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "errors.h"
#include "outfile.h"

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

// Streams written through the shared replacement: the stream, its
// replacement's handle, and the name and purpose that a failed write names.
struct ReplaceSlot {
  FILE *stream = nullptr;  // NULL when the slot is free
  int handle = -1;         // the replacement, until it is put in place
  std::string name;        // the name as the caller gave it
  std::string purpose;     // the caller's purpose text
};

constexpr int kReplaceSlots = 16;
ReplaceSlot replace_slots[kReplaceSlots];

ReplaceSlot *find_slot(const FILE *stream) {
  if (stream == nullptr) return nullptr;
  for (ReplaceSlot &slot : replace_slots)
    if (slot.stream == stream) return &slot;
  return nullptr;
}

// The text of a failed open: the file, its purpose and the system's reason.
[[noreturn]] void open_failed(const char *fname, const char *for_message, int err) {
  fatal_error("nn_fopen: Can't open file %s %s: %s.\n", fname ? fname : "(null)",
              for_message ? for_message : "", std::strerror(err));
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

// The text of an output refused by the shared rules (outfile.h), err its
// system error: the folder that takes no file, else the reason given.
[[noreturn]] void refused(const char *fname, const char *for_message, int err) {
  const char *folder = outfile_failed_folder();
  if (folder[0] != '\0')
    fatal_error("nn_fopen: Can't open file %s %s: can't create a file in folder %s: %s.\n",
                fname ? fname : "(null)", for_message ? for_message : "", folder,
                std::strerror(err));
  const char *why = outfile_refusal();
  if (why[0] != '\0')
    fatal_error("nn_fopen: Can't open file %s %s: %s.\n", fname ? fname : "(null)",
                for_message ? for_message : "", why);
  open_failed(fname, for_message, err);
}

[[noreturn]] void write_failed(const char *fname, const char *for_message, int err) {
  fatal_error("nn_fwrite: Can't write file %s %s: %s.\n", fname ? fname : "(null)",
              for_message ? for_message : "", std::strerror(err));
}

// A file opened for appending, written in whole lines: every write of the
// stream below holds complete lines only, and the file is open in append
// mode, so that runs appending to one file at once leave each line intact
// (the lines of different runs may alternate). The start of a line waits
// here for its end.
struct AppendFile {
  int fd;
  std::string pending;  // the last line begun, not yet ended
};

// Appends the n bytes at p, which begin a line, to the file. When a write
// fails after part of them is in (a full disk), the part of a line it left
// without its end is cut off again, so that the file ends in a whole line;
// only while the file still ends where this write ended, so that no line
// another process appended meanwhile is cut. False with errno set.
bool append_lines(int fd, const char *p, size_t n) {
  size_t done = 0;
  off_t end = -1;  // where the file ended after the last part written
  while (done < n) {
    const ssize_t r = write(fd, p + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    done += static_cast<size_t>(r);
    end = lseek(fd, 0, SEEK_CUR);  // an append leaves the offset at its end
  }
  if (done == n) return true;
  const int err = errno;
  size_t torn = done;  // the bytes of the last line begun
  for (size_t i = done; i > 0; i--)
    if (p[i - 1] == '\n') {
      torn = done - i;
      break;
    }
  struct stat info;
  if (torn > 0 && end >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_size == end) {
    const int cut = ftruncate(fd, end - static_cast<off_t>(torn));
    (void)cut;  // the write's own error is the one to report
  }
  errno = err;
  return false;
}

// The stream's writes: hands on every complete line, keeps the rest.
ssize_t append_write(void *cookie, const char *buf, size_t size) {
  AppendFile *file = static_cast<AppendFile *>(cookie);
  file->pending.append(buf, size);
  const size_t last = file->pending.rfind('\n');
  if (last == std::string::npos) return static_cast<ssize_t>(size);
  if (!append_lines(file->fd, file->pending.data(), last + 1)) {
    // The stream keeps its bytes and reports the failure: take them back.
    file->pending.resize(file->pending.size() - size);
    return -1;
  }
  file->pending.erase(0, last + 1);
  return static_cast<ssize_t>(size);
}

// A last line without its end is written as it is.
int append_close(void *cookie) {
  AppendFile *file = static_cast<AppendFile *>(cookie);
  int err = 0;
  if (!append_lines(file->fd, file->pending.data(), file->pending.size())) err = errno;
  if (close(file->fd) != 0 && err == 0) err = errno;
  delete file;
  if (err == 0) return 0;
  errno = err;
  return -1;
}

// The stream of an append in whole lines; NULL with errno set on failure.
FILE *open_append(const char *fname) {
  const int fd = outfile_open_append(fname);
  if (fd < 0) return nullptr;
  AppendFile *file = new AppendFile{fd, std::string()};
  cookie_io_functions_t io = {nullptr, append_write, nullptr, append_close};
  FILE *stream = fopencookie(file, "a", io);
  if (stream == nullptr) {
    const int err = errno;
    close(fd);
    delete file;
    errno = err;
  }
  return stream;
}

}  // namespace

FILE *nn_fopen(const char *fname, const char *type, const char *for_message) {
  if (fname == nullptr || type == nullptr) open_failed(fname, for_message, EINVAL);
  errno = 0;
  const bool append = type[0] == 'a' && std::strchr(type, '+') == nullptr;
  FILE *file = append ? open_append(fname) : std::fopen(fname, type);
  if (file == nullptr && append) refused(fname, for_message, errno != 0 ? errno : EINVAL);
  if (file == nullptr) open_failed(fname, for_message, errno != 0 ? errno : EINVAL);
  // fopen(dir, "r") succeeds on Linux and every read then fails, which a
  // reader would take for an empty file; a directory is no file to open.
  struct stat info;
  if (!append && fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(file);
    open_failed(fname, for_message, EISDIR);
  }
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
  const int err = write_failure(ptr, errno);
  if (err == 0) return 0;
  // A file being replaced is lost with any write: say which and why.
  if (const ReplaceSlot *slot = find_slot(ptr))
    write_failed(slot->name.c_str(), slot->purpose.c_str(), err);
  return -1;
}

void nn_output_check(const char *fname, const char *for_message, int append) {
  if (outfile_check(fname, append) == 0) return;
  const int err = errno;
  refused(fname, for_message, err);
}

FILE *nn_replace_open(const char *fname, const char *for_message) {
  ReplaceSlot *slot = nullptr;
  for (ReplaceSlot &candidate : replace_slots)
    if (candidate.stream == nullptr) {
      slot = &candidate;
      break;
    }
  if (slot == nullptr)
    fatal_error("nn_replace_open: more than %d files open for replacement (%s)", kReplaceSlots,
                fname ? fname : "(null)");
  int fd = -1;
  const int handle = outfile_open(fname, &fd);
  if (handle < 0) refused(fname, for_message, errno);
  // The stream writes a copy of the descriptor: the replacement syncs and
  // closes its own once the stream is closed.
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  FILE *file = copy >= 0 ? fdopen(copy, "w") : nullptr;
  if (file == nullptr) {
    const int err = errno;
    if (copy >= 0) close(copy);
    outfile_abort(handle);
    open_failed(fname, for_message, err);
  }
  slot->stream = file;
  slot->handle = handle;
  slot->name = fname;
  slot->purpose = for_message ? for_message : "";
  return file;
}

void nn_replace_close(FILE *ptr, const char *fname, const char *for_message) {
  const int seen = errno;
  ReplaceSlot *slot = find_slot(ptr);
  const int handle = slot != nullptr ? slot->handle : -1;
  if (slot != nullptr) *slot = ReplaceSlot();
  if (const int err = flush_and_close(ptr, seen)) {
    outfile_abort(handle);
    write_failed(fname, for_message, err);
  }
  if (handle < 0) return;  // an appended file
  if (const int err = outfile_commit(handle))
    fatal_error("nn_fclose: Can't replace file %s %s: %s.\n", fname ? fname : "(null)",
                for_message ? for_message : "", std::strerror(err));
}

void nn_fwrite_check(FILE *ptr, const char *fname, const char *for_message) {
  const int seen = errno;
  if (!std::ferror(ptr)) return;
  write_failed(fname, for_message, write_failure(ptr, seen));
}
