// What every fuzz harness shares: one input's run, in which a fatal error or
// a reader's format error (both end in exit) returns to the harness instead
// of ending the process, and the input as a stream or a file.
//
// A harness is one source file defining LLVMFuzzerTestOneInput; it is built
// both as a libFuzzer target and as a replay program over its corpus (see
// CMakeLists.txt). Both are linked with --wrap=exit, which sends every exit
// call of the code under test to this module.
#ifndef TESSALY_TESTS_FUZZ_SUPPORT_H
#define TESSALY_TESTS_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// Runs body(arg). An exit called inside it jumps back here: the run ends and
// the result is false; true when body returned. Streams opened with stream()
// during the run are closed afterwards either way. Objects on the stack of
// an exited run are not destroyed, so bodies keep what they own in statics
// and clean up after the run.
bool run(void (*body)(void *), void *arg);

// The same for a callable.
template <typename F>
bool run(F &&f) {
  return run([](void *p) { (*static_cast<F *>(p))(); }, &f);
}

// A read stream over size bytes of data, closed when the run ends.
FILE *stream(const uint8_t *data, size_t size);

// A read stream over a copy of text, both released when the run ends.
FILE *text_stream(const std::string &text);

// The process's private scratch directory, made at the first call and
// removed with what is in it when the process exits.
const char *scratch_dir();

// A file named name in the scratch directory, holding the bytes; returns its
// path (valid until the next call).
const char *file(const char *name, const uint8_t *data, size_t size);

// Frees whatever records an exited run left in a module's registry: build
// makes a record (the lowest free handle) and release frees one. Every slot
// below that handle was taken during the run, since the registry is left
// empty after each input.
void reclaim(int (*build)(), void (*release)(int));

// Marks the reading of text that the code under test wrote itself: an exit
// while the mark is on (the reader refusing the writer's own text) is a
// fault, and run() aborts instead of returning.
void reading_own_output(bool on);

// What write(fp) puts into a stream.
template <typename Write>
std::string captured(Write write) {
  char *text = nullptr;
  size_t size = 0;
  FILE *fp = open_memstream(&text, &size);
  write(fp);
  std::fclose(fp);
  std::string out(text, size);
  std::free(text);
  return out;
}

// Reads text, which a model writer wrote, back with read (a new handle, or a
// negative result), writes that model again with write (0 on success) and
// requires the same text; releases the handle. Anything else is a fault.
template <typename Read, typename Write, typename Release>
void expect_rewritten(const std::string &text, Read read, Write write, Release release) {
  reading_own_output(true);
  const int model = read(text_stream(text));
  if (model < 0) std::abort();
  bool ok = true;
  if (captured([&](FILE *fp) { ok = write(model, fp) == 0; }) != text || !ok) std::abort();
  reading_own_output(false);
  release(model);
}

// Splits an input into a few leading bytes that choose sizes or options and
// the rest, which is the file text.
struct Input {
  const uint8_t *data;
  size_t size;
  // The next byte (0 once the input is used up).
  unsigned take();
};

}  // namespace fuzz

#endif  // TESSALY_TESTS_FUZZ_SUPPORT_H
