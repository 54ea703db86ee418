// Bounded line reading and the run's kept copies of input files.
#include "text_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "errors.h"
#include "files.h"
#include "read_place.h"

namespace {

// The name the stream's file is open under, for a message.
std::string stream_name(FILE *fp) {
  const int fd = fileno(fp);
  if (fd >= 0) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 0) return std::string(target, static_cast<size_t>(n));
  }
  return "(an unnamed stream)";
}

[[noreturn]] void read_error(FILE *fp, const char *who, const char *filename, const char *what) {
  const std::string name = filename != nullptr ? filename : stream_name(fp);
  read_place_enter(fp, name.c_str());
  fatal_error("%s: %s %s\n%s", who, "Error reading from file", name.c_str(), what);
}

// Makes room for need bytes in *buffer.
void reserve(char **buffer, size_t *capacity, size_t need, FILE *fp, const char *who,
             const char *filename) {
  if (need <= *capacity) return;
  size_t grown = *capacity < 128 ? 128 : *capacity;
  while (grown < need) grown *= 2;
  // The longest line and its newline and NUL need no more.
  const size_t most = TEXT_INPUT_MAX_LINE + 2;
  if (grown > most && need <= most) grown = most;
  char *p = static_cast<char *>(std::realloc(*buffer, grown));
  if (p == nullptr) read_error(fp, who, filename, "Can't allocate memory for the line");
  *buffer = p;
  *capacity = grown;
}

// The kept copies by path. Never destroyed: a stream over a copy may still be
// open at exit.
std::map<std::string, std::string> &kept() {
  static auto *copies = new std::map<std::string, std::string>;
  return *copies;
}

FILE *open_copy(const std::string &text, const char *path, const char *purpose) {
  // fmemopen only reads the bytes; the copy itself is never written.
  FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  if (fp == nullptr)
    fatal_error("nn_fopen: Can't open file %s %s.\n", path, purpose != nullptr ? purpose : "");
  return fp;
}

}  // namespace

ssize_t text_input_getline(FILE *fp, char **buffer, size_t *capacity, const char *who,
                           const char *filename) {
  size_t n = 0;
  for (;;) {
    // getc refills the stream's buffer when it is empty; the rest of the
    // line is then taken out of that buffer in one piece, as getline takes it.
    const int c = getc_unlocked(fp);
    if (c == EOF) break;
    const char *more = nullptr;
    size_t nmore = 0;
#if defined(__GLIBC__)
    if (c != '\n') {
      more = fp->_IO_read_ptr;
      const size_t avail = static_cast<size_t>(fp->_IO_read_end - fp->_IO_read_ptr);
      const void *newline = std::memchr(more, '\n', avail);
      nmore = newline != nullptr ? static_cast<size_t>(static_cast<const char *>(newline) - more) + 1
                                 : avail;
    }
#endif
    const size_t total = n + 1 + nmore;
    const bool ended = c == '\n' || (nmore > 0 && more[nmore - 1] == '\n');
    if (total - (ended ? 1 : 0) > TEXT_INPUT_MAX_LINE) {
      char what[64];
      std::snprintf(what, sizeof what, "Line longer than %zu bytes", TEXT_INPUT_MAX_LINE);
      read_error(fp, who, filename, what);
    }
    reserve(buffer, capacity, total + 1, fp, who, filename);
    (*buffer)[n] = static_cast<char>(c);
    if (nmore > 0) std::memcpy(*buffer + n + 1, more, nmore);
#if defined(__GLIBC__)
    fp->_IO_read_ptr += nmore;
#endif
    n = total;
    if (ended) break;
  }
  if (n == 0) return -1;
  (*buffer)[n] = '\0';
  return static_cast<ssize_t>(n);
}

TextInputLine::~TextInputLine() { std::free(data_); }

size_t TextInputLine::read(FILE *fp, const char *who, const char *filename) {
  constexpr size_t kKeptCapacity = size_t{1} << 20;
  if (capacity_ > kKeptCapacity) {
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
  }
  const ssize_t n = text_input_getline(fp, &data_, &capacity_, who, filename);
  length_ = n > 0 ? static_cast<size_t>(n) : 0;
  return length_;
}

FILE *text_input_open(const char *path, const char *purpose) {
  auto found = kept().find(path != nullptr ? path : "");
  if (found != kept().end()) return open_copy(found->second, path, purpose);
  FILE *fp = nn_fopen(path, "r", purpose);
  struct stat info;
  if (fstat(fileno(fp), &info) != 0 || S_ISREG(info.st_mode)) return fp;
  std::string text;
  char *line = nullptr;
  size_t capacity = 0;
  ssize_t n;
  while ((n = text_input_getline(fp, &line, &capacity, "text_input_open", path)) > 0)
    text.append(line, static_cast<size_t>(n));
  std::free(line);
  nn_fclose(fp, path, purpose);
  const std::string &copy = kept()[path] = std::move(text);
  return open_copy(copy, path, purpose);
}

void text_input_keep(const char *path, const char *text, size_t size) {
  kept()[path != nullptr ? path : ""].assign(text, size);
}
