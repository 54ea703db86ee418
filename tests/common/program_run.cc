// End-to-end test harness: scratch directories, program runs, expected texts.
#include "program_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace program_run {

namespace fs = std::filesystem;

std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string> &more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

ProgramTest::ProgramTest(const char *program, const char *name, const fs::path &expected_dir,
                         const char *actual_dir, Mask mask)
    : program_(program), name_(name), expected_dir_(expected_dir), actual_dir_(actual_dir), mask_(mask) {}

void ProgramTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / (std::string(name_) + "_test.XXXXXX")).string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir = pattern;
  fs::create_directory(dir / "data");
}

void ProgramTest::TearDown() {
  if (!dir.empty()) fs::remove_all(dir);
}

Result ProgramTest::run(const std::vector<std::string> &args, const std::string &input) {
  const fs::path out = dir / "stdout.txt";
  const fs::path err = dir / "stderr.txt";
  const std::string in = input.empty() ? "/dev/null" : (dir / input).string();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || !std::freopen(in.c_str(), "r", stdin) ||
        !std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
      _exit(127);
    std::vector<char *> argv{const_cast<char *>(name_)};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(program_, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

Result ProgramTest::run_ok(const std::vector<std::string> &args) {
  Result r = run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return r;
}

void ProgramTest::expect_text(const std::string &name, const std::string &actual) {
  const std::string want = read_file(expected_dir_ / name);
  const std::string masked = mask_(actual);
  if (masked != want) {
    fs::create_directories(actual_dir_);
    write_file(fs::path(actual_dir_) / name, masked);
  }
  EXPECT_EQ(masked, want) << name << " (actual text in " << actual_dir_ << ")";
}

std::string ProgramTest::file(const std::string &name) const { return read_file(dir / name); }

}  // namespace program_run
