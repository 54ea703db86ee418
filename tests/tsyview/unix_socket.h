// A Unix socket bound to a name in the file system: a file the viewer is
// given but cannot read.
#ifndef TESSALY_TESTS_TSYVIEW_UNIX_SOCKET_H
#define TESSALY_TESTS_TSYVIEW_UNIX_SOCKET_H

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// The descriptor of a stream socket bound to path, -1 when it cannot be
// made; the caller closes it.
inline int BoundUnixSocket(const std::string &path) {
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  if (s < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    close(s);
    return -1;
  }
  return s;
}

#endif  // TESSALY_TESTS_TSYVIEW_UNIX_SOCKET_H
