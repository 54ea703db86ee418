// X colour database reader.
#include "ColorDb.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Blanks are space, tab, CR and LF only; NUL is not a blank, so a value that ends the string is
// rejected by Component.
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One value 0..255 at *p, after blanks; advances *p past it.
bool Component(const char **p, unsigned long *value) {
  const char *s = *p;
  while (Blank(*s)) s++;
  // A digit must come first, so a sign (which strtoul would take) makes the line not fit.
  if (*s < '0' || *s > '9') return false;
  char *end;
  unsigned long v = std::strtoul(s, &end, 10);
  // The value must be followed by a blank: "255x" or a line holding only numbers fails, and "12 34
  // 56 navy" leaves p at the blank before the name.
  if (v > 255 || !Blank(*end)) return false;
  *value = v;
  *p = end;
  return true;
}

}  // namespace

// Only ASCII A-Z is lowered; blanks are dropped anywhere, so "Light Goldenrod" and
// "lightgoldenrod" give one key.
std::string ColorDb::Key(const char *name) {
  std::string key;
  for (const char *s = name; *s != '\0'; s++) {
    if (Blank(*s)) continue;
    char c = *s;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    key.push_back(c);
  }
  return key;
}

bool ColorDb::Load(const char *path) {
  FILE *fp = std::fopen(path, "r");
  if (fp == nullptr) return false;
  errno = 0;
  char line[512];
  bool midLine = false;  // the rest of a line longer than the buffer
  while (std::fgets(line, sizeof line, fp) != nullptr) {
    const bool skip = midLine || line[0] == '!';
    const size_t n = std::strlen(line);
    // A chunk without a newline before end of file is cut from a longer line; it and its following
    // chunks are skipped, while an unterminated last line is kept.
    midLine = n > 0 && line[n - 1] != '\n' && !std::feof(fp);
    if (skip || midLine) continue;
    const char *p = line;
    unsigned long r, g, b;
    if (!Component(&p, &r) || !Component(&p, &g) || !Component(&p, &b)) continue;
    std::string key = Key(p);
    // emplace leaves an existing key alone, so the first entry wins; a name of blanks only yields
    // an empty key and is dropped.
    if (!key.empty()) colors_.emplace(std::move(key), (r << 16) | (g << 8) | b);
  }
  if (std::ferror(fp) != 0) {
    // fgets may fail without setting errno, so EIO stands in; errno is restored after fclose and
    // clear, which may change it, and nothing partly read stays loaded.
    const int err = errno != 0 ? errno : EIO;
    std::fclose(fp);
    colors_.clear();
    errno = err;
    return false;
  }
  std::fclose(fp);
  return true;
}

bool ColorDb::Lookup(const char *name, unsigned long *rgb) const {
  auto it = colors_.find(Key(name));
  if (it == colors_.end()) return false;
  *rgb = it->second;
  return true;
}
