// Tests of the model-file checks against what a description may declare.
#include "model_kind.h"

#include <gtest/gtest.h>

#include "main_subs.h"

namespace {

// A model of as many inputs and classes as a description may declare
// passes; one more of either stops the run naming the count and the limit.
TEST(ModelKindDeathTest, CountsUpToTheDescriptionLimitsPass) {
  model_kind_check_limits("most.param", MAX_INPUT_COUNT, MAX_CLASS_COUNT);
  model_kind_check_limits("none.param", 0, 0);
  const struct {
    int ninputs, nclasses;
    const char *message;
  } cases[] = {
      {1000001, 3,
       "the model in m.param was trained on 1000001 inputs, more than the 1000000 a description "
       "may declare"},
      {4, 65537,
       "the model in m.param was trained on 65537 classes, more than the 65536 a description may "
       "declare"},
  };
  for (const auto &c : cases)
    EXPECT_EXIT(model_kind_check_limits("m.param", c.ninputs, c.nclasses),
                ::testing::ExitedWithCode(255), c.message);
}

}  // namespace
