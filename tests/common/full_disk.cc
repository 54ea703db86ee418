// A tmpfs of a few hundred KiB per test, so that a full disk costs nothing
// and touches no other test.
#include "full_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace full_disk {

SmallDisk::SmallDisk(const std::filesystem::path &dir, std::size_t bytes) : dir_(dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    why_not_ = std::string("mounting a small tmpfs is not permitted here (") +
               std::strerror(errno) + ")";
  }
}

SmallDisk::~SmallDisk() {
  if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
}

bool SmallDisk::fill() {
  const int fd = open((dir_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  static const char block[4096] = {};
  bool full = false;
  for (int i = 0; i < 1 << 20 && !full; i++) {
    const ssize_t n = write(fd, block, sizeof block);
    full = n < 0 && errno == ENOSPC;
  }
  // Byte by byte as well, should a part of a block be left.
  while (full && write(fd, block, 1) == 1) {
  }
  close(fd);
  return full;
}

std::vector<std::string> SmallDisk::names() const {
  std::vector<std::string> found;
  for (const auto &entry : std::filesystem::directory_iterator(dir_))
    found.push_back(entry.path().filename().string());
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace full_disk
