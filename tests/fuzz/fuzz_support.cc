// One input's run with exit trapped, input streams and scratch files.
#include "fuzz_support.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "read_place.h"

namespace {

std::jmp_buf run_env;
bool in_run = false;
bool own_output = false;  // see reading_own_output
std::vector<FILE *> run_streams;
std::vector<std::unique_ptr<std::string>> run_texts;  // what text streams read

void close_streams() {
  for (FILE *fp : run_streams) std::fclose(fp);
  run_streams.clear();
  run_texts.clear();
}

// The open file descriptors of the process.
std::vector<int> open_fds() {
  std::vector<int> fds;
  DIR *dir = opendir("/proc/self/fd");
  if (dir == nullptr) std::abort();
  while (const dirent *entry = readdir(dir))
    if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != dirfd(dir))
      fds.push_back(std::atoi(entry->d_name));
  closedir(dir);
  return fds;
}

// Descriptors open before the run: a file the code under test opened by
// name and never closed because it exited is closed after the run, as the
// end of the process would have closed it.
std::vector<int> fds_before_run;

void close_files_opened_in_run() {
  for (int fd : open_fds())
    if (std::find(fds_before_run.begin(), fds_before_run.end(), fd) == fds_before_run.end())
      close(fd);
}

}  // namespace

// The linker sends every call of exit here (--wrap=exit). Inside a run the
// call ends the run, so the next input finds the process as it was.
extern "C" {
[[noreturn]] void __real_exit(int status);

[[noreturn]] void __wrap_exit(int status) {
  if (in_run) {
    in_run = false;
    std::longjmp(run_env, 1);
  }
  __real_exit(status);
}
}

namespace fuzz {

bool run(void (*body)(void *), void *arg) {
  fds_before_run = open_fds();
  in_run = true;
  if (setjmp(run_env) != 0) {
    if (own_output) std::abort();
    close_streams();
    close_files_opened_in_run();
    // A model file the run marked as being read was closed with it.
    read_place_leave();
    return false;
  }
  body(arg);
  in_run = false;
  close_streams();
  return true;
}

void reading_own_output(bool on) { own_output = on; }

FILE *stream(const uint8_t *data, size_t size) {
  // fmemopen does not write to a buffer opened for reading.
  FILE *fp = fmemopen(const_cast<uint8_t *>(data), size, "r");
  if (fp == nullptr) std::abort();
  run_streams.push_back(fp);
  return fp;
}

namespace {

std::string scratch;

void remove_scratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

}  // namespace

FILE *text_stream(const std::string &text) {
  run_texts.push_back(std::make_unique<std::string>(text));
  const std::string &kept = *run_texts.back();
  return stream(reinterpret_cast<const uint8_t *>(kept.data()), kept.size());
}

const char *scratch_dir() {
  if (scratch.empty()) {
    char pattern[] = "/tmp/tessaly_fuzz.XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    scratch = pattern;
    std::atexit(remove_scratch);
  }
  return scratch.c_str();
}

const char *file(const char *name, const uint8_t *data, size_t size) {
  static std::string path;
  path = std::string(scratch_dir()) + "/" + name;
  FILE *fp = std::fopen(path.c_str(), "wb");
  if (fp == nullptr || std::fwrite(data, 1, size, fp) != size || std::fclose(fp) != 0) std::abort();
  return path.c_str();
}

void reclaim(int (*build)(), void (*release)(int)) {
  const int probe = build();
  for (int h = 0; h < probe; h++) release(h);
  release(probe);
}

unsigned Input::take() {
  if (size == 0) return 0;
  size--;
  return *data++;
}

}  // namespace fuzz
