// Scratch folders and runs as an ordinary user for the tests of output files.
#ifndef TESTS_OUTFILE_OUTFILE_FIXTURE_H
#define TESTS_OUTFILE_OUTFILE_FIXTURE_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace outfile_fixture {

// The user and group "nobody" of Debian.
constexpr uid_t kNobody = 65534;

// A fresh folder under /tmp that every user may enter, removed at the end.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;

  const std::string &path() const { return path_; }

  // The names beginning with '.' in the folder sub of it (the temporary
  // files a replacement must not leave), sorted.
  std::vector<std::string> hidden_files(const std::string &sub = "") const;

  // Run as root: everything in the folder becomes nobody's, so that a run as
  // nobody finds its own files. Does nothing otherwise.
  void give_to_nobody() const;

 private:
  std::string path_;
};

// Runs body in a forked child as an ordinary user: as nobody when the tests
// run as root, else as the user they run as. Returns body's result as the
// child's exit status, or 255 when the child could not become that user.
int as_ordinary_user(const std::function<int()> &body);

}  // namespace outfile_fixture

#endif
