// A small file system of its own for runs that must meet a full disk: a
// tmpfs mounted at a directory of the test's scratch area, filled up on
// request, unmounted at the end.
#ifndef TESTS_COMMON_FULL_DISK_H
#define TESTS_COMMON_FULL_DISK_H

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace full_disk {

class SmallDisk {
 public:
  // Makes dir and mounts a tmpfs of bytes there. Mounting needs privilege:
  // when it is refused, mounted() is false and why_not() says why (tests
  // skip then).
  SmallDisk(const std::filesystem::path &dir, std::size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk &) = delete;
  SmallDisk &operator=(const SmallDisk &) = delete;

  bool mounted() const { return mounted_; }
  const std::string &why_not() const { return why_not_; }

  // Takes every free byte with the file "filler": the next write that needs
  // a new block fails with "No space left on device". Returns false when
  // the disk did not fill.
  bool fill();

  // The names in the directory, sorted, hidden ones included.
  std::vector<std::string> names() const;

 private:
  std::filesystem::path dir_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace full_disk

#endif  // TESTS_COMMON_FULL_DISK_H
