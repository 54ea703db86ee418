// The X colour database (the rgb.txt that the X packages install): colour
// names to 0xRRGGBB, looked up as X looks them up.
#ifndef TSYVIEW_COLORDB_H
#define TSYVIEW_COLORDB_H

#include <string>
#include <unordered_map>

// Where Debian's X packages put the database, in the order tried.
inline constexpr const char *kColorDbPaths[] = {"/usr/share/X11/rgb.txt", "/etc/X11/rgb.txt"};

class ColorDb {
 public:
  // Reads the database file at path: lines "red green blue name" (values 0 to
  // 255, the name may hold blanks); lines starting with '!' and lines that do
  // not fit are skipped. Of two entries with the same name the first counts.
  // False, with errno set, when the file cannot be read.
  bool Load(const char *path);
  // The value of name without regard to case or blanks ("light goldenrod",
  // "LightGoldenrod" and "lightgoldenrod" are one name); false when the
  // database does not hold it.
  bool Lookup(const char *name, unsigned long *rgb) const;
  // The form in which names are compared: lower case, blanks removed.
  static std::string Key(const char *name);

 private:
  std::unordered_map<std::string, unsigned long> colors_;  // Key(name) -> 0xRRGGBB
};

#endif
