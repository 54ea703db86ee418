// Stand-in for the laser-print command dkimprnt: logs its arguments and the
// size of the file it was given, one line each, to the file named by
// DKIMPRNT_STANDIN_LOG (standard error if unset), and says so on standard
// output.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  FILE *log = stderr;
  if (const char *path = std::getenv("DKIMPRNT_STANDIN_LOG")) log = std::fopen(path, "a");
  if (log == nullptr) return 2;
  for (int i = 0; i < argc; i++) std::fprintf(log, "arg %s\n", argv[i]);
  struct stat st;
  if (argc > 1 && stat(argv[1], &st) == 0) std::fprintf(log, "size %lld\n", static_cast<long long>(st.st_size));
  std::printf("[printed]");
  return 0;
}
