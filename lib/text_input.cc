// Bounded line reading and the run's kept copies of input files.
#include "text_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "errors.h"
#include "files.h"
#include "get_subs.h"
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

// The run's copy of an input file that is not a regular file, or of a file
// the run wrote (text_input_keep). A stream is read from its source only as
// far as the readers of the copy have asked: source stays open, positioned
// after text, until its end has been read.
struct KeptFile {
  std::string path;        // the name the file was opened under
  std::string purpose;     // the purpose it was first opened for
  std::string text;        // what has been read of it so far
  FILE *source = nullptr;  // the file itself while unread data may remain
  TextInputLine line;      // the line read last from source
};

// The kept copies by path. Never destroyed: a stream over a copy may still be
// open at exit. A map keeps each copy at one address for the streams over it.
std::map<std::string, KeptFile> &kept() {
  static auto *copies = new std::map<std::string, KeptFile>;
  return *copies;
}

// Reads one more line of the copy's source into its text; false at the end
// of the source, which is then closed.
bool read_more(KeptFile &k) {
  if (k.source == nullptr) return false;
  if (k.line.read(k.source, "text_input_open", k.path.c_str()) > 0) {
    k.text.append(k.line.text(), k.line.length());
    return true;
  }
  nn_fclose(k.source, k.path.c_str(), k.purpose.c_str());
  k.source = nullptr;
  return false;
}

// A read stream over a kept copy: its own position in the shared text.
struct CopyStream {
  KeptFile *kept;
  size_t pos;
};

ssize_t copy_read(void *cookie, char *buf, size_t size) {
  auto *s = static_cast<CopyStream *>(cookie);
  KeptFile &k = *s->kept;
  // One line at a time past what is kept: a reader that stops early leaves
  // the rest of a stream unread, and never waits for lines it does not take.
  if (s->pos >= k.text.size()) read_more(k);
  const size_t n = std::min(size, k.text.size() - std::min(s->pos, k.text.size()));
  std::memcpy(buf, k.text.data() + s->pos, n);
  s->pos += n;
  return static_cast<ssize_t>(n);
}

int copy_seek(void *cookie, off64_t *offset, int whence) {
  auto *s = static_cast<CopyStream *>(cookie);
  KeptFile &k = *s->kept;
  off64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<off64_t>(s->pos);
  if (whence == SEEK_END) {
    while (read_more(k)) {
    }
    base = static_cast<off64_t>(k.text.size());
  }
  const off64_t target = base + *offset;
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  s->pos = static_cast<size_t>(target);
  *offset = target;
  return 0;
}

int copy_close(void *cookie) {
  delete static_cast<CopyStream *>(cookie);
  return 0;
}

FILE *open_copy(KeptFile &k, const char *path, const char *purpose) {
  const cookie_io_functions_t io = {copy_read, nullptr, copy_seek, copy_close};
  auto *s = new CopyStream{&k, 0};
  FILE *fp = fopencookie(s, "r", io);
  if (fp == nullptr) {
    delete s;
    fatal_error("nn_fopen: Can't open file %s %s.\n", path, purpose != nullptr ? purpose : "");
  }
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
    const char *end = nullptr;
    size_t nmore = 0;
    if (c != '\n' && text_input_window(fp, &more, &end)) {
      const size_t avail = static_cast<size_t>(end - more);
      const void *newline = std::memchr(more, '\n', avail);
      nmore = newline != nullptr ? static_cast<size_t>(static_cast<const char *>(newline) - more) + 1
                                 : avail;
    }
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
    text_input_take(fp, nmore);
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
  KeptFile &k = kept()[path];
  k.path = path;
  k.purpose = purpose != nullptr ? purpose : "";
  k.source = fp;
  // The first line is read at once: a stream without line ends (a device of
  // endless bytes) stops the run here, at its opening.
  read_more(k);
  return open_copy(k, path, purpose);
}

int text_input_count_lines(FILE *fp, int most) {
  if (most <= 0) return get_n_lines(fp);
  int n = 0;
  int c;
  // getc refills the stream's buffer when it is empty (never asking a kept
  // copy for more than its next line); the newlines of what the buffer
  // holds are then counted in one pass, up to the last one needed.
  while (n < most && (c = getc_unlocked(fp)) != EOF) {
    if (c == '\n') n++;
    const char *begin = nullptr;
    const char *end = nullptr;
    if (!text_input_window(fp, &begin, &end)) continue;
    const char *p = begin;
    while (n < most && p < end) {
      const void *newline = std::memchr(p, '\n', static_cast<size_t>(end - p));
      if (newline == nullptr) {
        p = end;
        break;
      }
      p = static_cast<const char *>(newline) + 1;
      n++;
    }
    text_input_take(fp, static_cast<size_t>(p - begin));
  }
  std::rewind(fp);
  return n;
}

void text_input_keep(const char *path, const char *text, size_t size) {
  const std::string name = path != nullptr ? path : "";
  KeptFile &k = kept()[name];
  if (k.source != nullptr) nn_fclose(k.source, name.c_str(), k.purpose.c_str());
  k.source = nullptr;
  k.path = name;
  k.text.assign(text, size);
}
