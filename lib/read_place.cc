// Line numbers of input streams, counted only when a message needs one, so
// that reading a file costs nothing for them.
#include "read_place.h"

#include <cstring>
#include <string>

namespace {

std::string place_text;
std::string current_text;

// The model file being read, if any.
FILE *marked_fp = nullptr;
std::string marked_name;

}  // namespace

// Counts the newlines among the first offset bytes, so the result is 1 plus that count. An offset
// past the end stops at end of file and gives the number of the last line.
long read_place_line_of(FILE *fp, long offset) {
  if (fp == nullptr || offset < 0) return 0;
  const long here = std::ftell(fp);
  if (here < 0 || std::fseek(fp, 0, SEEK_SET) != 0) return 0;
  long line = 1;
  char buffer[1 << 14];
  long left = offset;
  while (left > 0) {
    const size_t want =
        left < static_cast<long>(sizeof buffer) ? static_cast<size_t>(left) : sizeof buffer;
    const size_t got = std::fread(buffer, 1, want, fp);
    if (got == 0) break;
    for (const char *p = buffer; (p = static_cast<const char *>(
                                      std::memchr(p, '\n', got - static_cast<size_t>(p - buffer))));
         ++p)
      ++line;
    left -= static_cast<long>(got);
  }
  // Clears the end-of-file flag the scan may have set, so the caller's next read is not cut short
  // by it.
  std::clearerr(fp);
  std::fseek(fp, here, SEEK_SET);
  return line;
}

long read_place_stop_line(FILE *fp) {
  if (fp == nullptr) return 0;
  const long here = std::ftell(fp);
  if (here < 0) return 0;
  return read_place_line_of(fp, here > 0 ? here - 1 : 0);
}

const char *read_place_text(const char *name, long line) {
  place_text = "in ";
  place_text += name != nullptr ? name : "";
  if (line > 0) {
    place_text += ", line ";
    place_text += std::to_string(line);
  }
  return place_text.c_str();
}

void read_place_enter(FILE *fp, const char *name) {
  marked_fp = fp;
  marked_name = name != nullptr ? name : "";
}

const char *read_place_name(void) { return marked_name.c_str(); }

void read_place_leave(void) {
  marked_fp = nullptr;
  marked_name.clear();
}

const char *read_place_current(void) {
  if (marked_fp == nullptr) return "";
  // Copied into current_text because the next call to read_place_text reuses its storage.
  current_text = read_place_text(marked_name.c_str(), read_place_stop_line(marked_fp));
  return current_text.c_str();
}
