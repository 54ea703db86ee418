// Runs a plot program in a child process bounded in time and memory: the
// check that an option or a description asking for a huge size stops at
// once and cheaply, and that the largest size allowed runs in modest memory.
#ifndef TESSALY_TESTS_PLOT_LIMITED_RUN_H
#define TESSALY_TESTS_PLOT_LIMITED_RUN_H

#include <filesystem>
#include <string>
#include <vector>

#include "child_usage.h"

namespace limited_run {

// Runs program (argv[0] name) with args in dir, its standard output
// discarded, for at most seconds, with its memory held to about limit_mb
// (an address-space limit, or the sanitizer's resident-memory limit in a
// sanitizer build, whose shadow memory an address-space limit would not
// let start). A run that goes past either ends without status 255.
child_usage::Usage run(const char *program, const char *name, const std::filesystem::path &dir,
                       const std::vector<std::string> &args, int seconds, long limit_mb);

// The fatal-error block a program built on the foundation library prints
// for message.
std::string fatal_block(const std::string &name, const std::string &message);

}  // namespace limited_run

#endif  // TESSALY_TESTS_PLOT_LIMITED_RUN_H
