// Joining a directory and a file name.
#include "path_build.h"

#include <cstring>
#include <string>

#include "allocate.h"
#include "errors.h"

namespace {

constexpr size_t kMaxPath = 255;
char buffer[kMaxPath + 1];

// "dir" and "dir/" both give "dir/file"; an empty directory gives the file,
// and so does a file named from the root: "./" joined to "/tmp/m" would
// name "./tmp/m".
std::string join(const char *str1, const char *str2) {
  if (str2 != nullptr && str2[0] == '/') return str2;
  std::string path = str1 ? str1 : "";
  if (!path.empty() && path.back() != '/') path += '/';
  path += str2 ? str2 : "";
  return path;
}

}  // namespace

char *path_build(const char *str1, const char *str2) {
  // join copies both texts first, so either may be this very buffer.
  std::string path = join(str1, str2);
  if (path.size() > kMaxPath) {
    std::string dir = str1 ? str1 : "", file = str2 ? str2 : "";
    warning("%s %s and %s are > %d, path_build aborted.", "path_build: combined length of strings",
            dir.c_str(), file.c_str(), static_cast<int>(kMaxPath));
    // An empty name makes the following open fail under its own message; a
    // cut directory could name some other existing file.
    buffer[0] = '\0';
    return buffer;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return buffer;
}

char *path_create(const char *str1, const char *str2) {
  std::string path = join(str1, str2);
  size_t length1 = str1 ? std::strlen(str1) : 0, length2 = str2 ? std::strlen(str2) : 0;
  char *result = static_cast<char *>(nn_malloc(length1 + length2 + 2, "for creating a path"));
  std::memcpy(result, path.c_str(), path.size() + 1);
  return result;
}
