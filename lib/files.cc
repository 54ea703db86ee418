// Opening files that stops the program on failure, closing that warns.
#include "files.h"

#include <sys/stat.h>

#include "errors.h"

FILE *nn_fopen(const char *fname, const char *type, const char *for_message) {
  FILE *file = (fname != nullptr && type != nullptr) ? std::fopen(fname, type) : nullptr;
  // fopen(dir, "r") succeeds on Linux and every read then fails, which a
  // reader would take for an empty file; a directory is no file to open.
  if (file != nullptr) {
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
      std::fclose(file);
      file = nullptr;
    }
  }
  if (file == nullptr)
    fatal_error("nn_fopen: Can't open file %s %s.\n", fname ? fname : "(null)",
                for_message ? for_message : "");
  return file;
}

void nn_fclose(FILE *ptr, const char *filename, const char *for_message) {
  // A write error earlier in the file's life counts as a failed close too:
  // fclose alone only reports the last flush.
  bool failed = ptr == nullptr;
  if (!failed) {
    failed = std::ferror(ptr) != 0;
    if (std::fclose(ptr) != 0) failed = true;
  }
  if (failed)
    warning("nn_fclose: Can't close file %s which was opened %s.\n", filename ? filename : "(null)",
            for_message ? for_message : "");
}

int nn_fwrite_status(FILE *ptr) {
  const bool flushed = std::fflush(ptr) == 0;
  return (flushed && !std::ferror(ptr)) ? 0 : -1;
}
