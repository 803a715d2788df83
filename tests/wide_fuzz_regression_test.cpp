// Replays every input of fuzz/corpus/float_op_wide/ (the seeds and every
// input fuzz_float_op_wide has found failing) through that fuzzer's property
// check, on the module's code with UTF-16 stack units.
#include "corpus_replay.h"
#include "fuzz/float_op_properties.h"

static_assert(sizeof(TextUnit) == 2, "this test is built with the wide stack units");

namespace {

constexpr FuzzTarget kTargets[] = {
    {"float_op_wide", fuzzcheck::CheckFloatOp},
};

INSTANTIATE_TEST_SUITE_P(Fuzz, CorpusReplay, ::testing::ValuesIn(kTargets), TargetName);

}  // namespace
