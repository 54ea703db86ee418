// The X colour database reader and the PostScript canvas's use of it: names
// looked up as X looks them up, lines that are no entries skipped, and a
// missing database reported once, every colour then drawn black.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "ColorDb.h"
#include "PlotPs.h"

namespace {

// A small database in a temporary file, removed with the object.
class DbFile {
 public:
  // mkstemp replaces the six X's with a unique suffix and opens the file. The name is kept so the
  // destructor can unlink it. The text goes through fdopen and is closed at once, so it is flushed
  // to disk before any test calls Load.
  explicit DbFile(const std::string &text) {
    char name[] = "/tmp/colordbXXXXXX";
    int fd = mkstemp(name);
    path_ = name;
    FILE *fp = fdopen(fd, "w");
    std::fputs(text.c_str(), fp);
    std::fclose(fp);
  }
  // Runs when the object leaves scope, including when an ASSERT returns early, so no database file
  // is left behind in /tmp.
  ~DbFile() { unlink(path_.c_str()); }
  const char *path() const { return path_.c_str(); }

 private:
  std::string path_;
};

// The lines are a '!' comment that would otherwise parse, one colour under two spellings, leading
// blanks, and a later duplicate whose folded name is also "firstentry". There is also a component
// above 255, too few numbers, a number glued to letters, a 600-character name and a CRLF ending.
// "firstentry" expects 0x010203, so the first of two folded duplicates wins. 0xeedd82 is 238, 221,
// 130 written in hex.
TEST(ColorDb, LooksNamesUpWithoutRegardToCaseOrBlanks) {
  const std::string longName(600, 'x');
  DbFile file("! a comment line: 1 2 3 comment\n"
              "238 221 130\t\tlight goldenrod\n"
              "238 221 130\t\tLightGoldenrod\n"
              "  1   2   3   first  entry\n"
              "9 9 9 FirstEntry\n"
              "256 0 0 too bright\n"
              "10 20 missing\n"
              "10 20 30x glued\n"
              "7 7 7 " + longName + "\n"
              "4 5 6\tlast\r\n");
  ColorDb db;
  // Load must succeed even though several lines are not entries; those lines are skipped, not
  // fatal.
  ASSERT_TRUE(db.Load(file.path()));
  struct Case {
    const char *name;
    bool found;
    unsigned long rgb;
  } cases[] = {
      {"LightGoldenrod", true, 0xeedd82}, {"light goldenrod", true, 0xeedd82},
      {"LIGHT  GOLDEN ROD", true, 0xeedd82}, {"firstentry", true, 0x010203},
      {"last", true, 0x040506},           {"toobright", false, 0},
      {"missing", false, 0},              {"glued", false, 0},
      {"comment", false, 0},              {longName.c_str(), false, 0},
      {"", false, 0},
  };
  // The value is compared only for names that are found. On a miss the case does not check what
  // Lookup leaves in rgb.
  for (const Case &c : cases) {
    unsigned long rgb = 0;
    EXPECT_EQ(db.Lookup(c.name, &rgb), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(rgb, c.rgb) << c.name;
    }
  }
}

TEST(ColorDb, AnUnreadableFileIsAFailure) {
  ColorDb db;
  // errno is cleared first so the ENOENT seen afterwards must have come from this failed Load.
  errno = 0;
  EXPECT_FALSE(db.Load("/nonexistent/rgb.txt"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(db.Load("/"));  // a folder: opens, but cannot be read
  unsigned long rgb;
  // After both loads fail, the database holds nothing, so even a common name is not found.
  EXPECT_FALSE(db.Lookup("red", &rgb));
}

// Colour names resolved by a canvas whose database list is paths.
std::string Resolve(const std::vector<std::string> &paths, const std::vector<const char *> &names,
                    std::vector<bool> *found, std::vector<unsigned long> *values) {
  // Output goes to /dev/null because only the warnings matter. Capturing stderr around every
  // AllocColor lets the tests count how often a message appears.
  FILE *out = std::fopen("/dev/null", "w");
  PlotPsCanvas page(out, "plot2ps", paths);
  testing::internal::CaptureStderr();
  for (const char *name : names) {
    unsigned long rgb = 0;
    found->push_back(page.AllocColor(name, &rgb));
    values->push_back(rgb);
  }
  std::fclose(out);
  return testing::internal::GetCapturedStderr();
}

// The first path cannot be opened and the second can, so names resolve from the second. "mauve"
// warns with its spelling as first asked. "Mauve" and "MAU VE" fold to the same name and add no
// warning.
TEST(PlotPsColours, TheFirstReadableDatabaseCountsAndUnknownNamesWarnOnce) {
  DbFile file("255 0 0 red\n238 221 130 LightGoldenrod\n");
  std::vector<bool> found;
  std::vector<unsigned long> values;
  const std::string err = Resolve({"/nonexistent/rgb.txt", file.path()},
                                  {"red", "light goldenrod", "mauve", "Mauve", "MAU VE"}, &found,
                                  &values);
  EXPECT_EQ(found, (std::vector<bool>{true, true, false, false, false}));
  EXPECT_EQ(values[0], 0xff0000u);
  EXPECT_EQ(values[1], 0xeedd82u);
  EXPECT_EQ(err, "plot2ps: unknown colour \"mauve\", drawn in black\n");
}

// Neither database opens. One message names both paths with the ENOENT text, no per-name warning
// follows, and every lookup fails.
TEST(PlotPsColours, AMissingDatabaseIsReportedOnceAndNothingIsFound) {
  std::vector<bool> found;
  std::vector<unsigned long> values;
  const std::string err =
      Resolve({"/nonexistent/a/rgb.txt", "/nonexistent/b/rgb.txt"}, {"red", "blue", "mauve"},
              &found, &values);
  EXPECT_EQ(found, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(err,
            "plot2ps: can't read the X colour database /nonexistent/a/rgb.txt or "
            "/nonexistent/b/rgb.txt: No such file or directory; colours are drawn in black\n");
}

}  // namespace
