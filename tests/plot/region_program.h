// What the end-to-end tests of the region-plot programs share: a scratch
// directory holding a model file of tests/data/plot and the two-class data
// set, texts compared as they are with tests/data/plot/expected, and the
// decoded plot files the runs leave.
#ifndef TESSALY_TESTS_PLOT_REGION_PROGRAM_H
#define TESSALY_TESTS_PLOT_REGION_PROGRAM_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "plot_scan.h"
#include "program_run.h"

class RegionProgramTest : public program_run::ProgramTest {
 protected:
  static std::filesystem::path plot_data() {
    return std::filesystem::path(TESSALY_TEST_DATA) / "plot";
  }

  RegionProgramTest(const char *program, const char *name, const char *model_file)
      : ProgramTest(program, name, plot_data() / "expected", ACTUAL_DIR, program_run::unmasked),
        model_file_(model_file) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramTest::SetUp());
    for (const char *name : {model_file_, "two.data", "two.desc"})
      std::filesystem::copy_file(plot_data() / name, dir / name);
  }

  PlotScan scan(const std::string &name) { return ScanPlotFile((dir / name).string()); }

 private:
  const char *model_file_;
};

#endif  // TESSALY_TESTS_PLOT_REGION_PROGRAM_H
