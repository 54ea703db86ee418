// Plot programs run under a time limit and a memory limit.
#include "limited_run.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

namespace limited_run {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Set when the build uses AddressSanitizer, found through GCC's macro or Clang's __has_feature; it
// picks which memory limit the child sets before exec.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

}  // namespace

child_usage::Usage run(const char *program, const char *name, const std::filesystem::path &dir,
                       const std::vector<std::string> &args, int seconds, long limit_mb) {
  return child_usage::run(
      [&]() -> int {
        if (chdir(dir.c_str()) != 0) return 127;
        if (kSanitized) {
          const char *given = std::getenv("ASAN_OPTIONS");
          std::string options = given != nullptr ? given : "";
          // Appends to any ASAN_OPTIONS already given, so the caller's settings still apply.
          options += ":hard_rss_limit_mb=" + std::to_string(limit_mb);
          setenv("ASAN_OPTIONS", options.c_str(), 1);
        } else {
          // Megabytes to bytes by a shift of 20: 64 becomes 67108864. The cast comes first, so the
          // shift is done in rlim_t's width.
          const rlim_t bytes = static_cast<rlim_t>(limit_mb) << 20;
          // Soft and hard limits are equal, so the child cannot raise its own limit.
          const struct rlimit limit = {bytes, bytes};
          if (setrlimit(RLIMIT_AS, &limit) != 0) return 127;
        }
        // argv[0] is name, not the program path; args is captured by reference, so its strings
        // outlive execv.
        std::vector<char *> argv{const_cast<char *>(name)};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(program, argv.data());
        // Reached only when execv fails.
        return 127;
      },
      seconds);
}

std::string fatal_block(const std::string &name, const std::string &message) {
  return "\nERROR: " + name + "\n----------------\n" + message + "\n";
}

}  // namespace limited_run
