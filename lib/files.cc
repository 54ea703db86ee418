// Opening files that stops the program on failure, closing that warns.
#include "files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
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
  if (file == nullptr)
    fatal_error("nn_fopen: Can't open file %s %s.\n", fname ? fname : "(null)",
                for_message ? for_message : "");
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
