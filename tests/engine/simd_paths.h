#pragma once
// The engine's SIMD paths, for tests that must hold on each: the narrow one
// every CPU runs, and the wide one where the CPU has it. Choose a path before
// preparing what is tested: the choice is read in prepare.
#include "engine/maths.h"

#include <gtest/gtest.h>

#include <string>

namespace oqtest {

enum class Path { narrow, wide };

inline std::string pathName(const ::testing::TestParamInfo<Path>& info)
{
    return info.param == Path::wide ? "Wide" : "Narrow";
}

// A test over both paths; a path the CPU lacks is skipped, not passed.
class OnEachPath : public ::testing::TestWithParam<Path> {
protected:
    void SetUp() override
    {
        oq::wideSimdAllowed() = true;
        if (GetParam() == Path::wide && !oq::useWideSimd())
            GTEST_SKIP() << "this CPU has no wide path";
        oq::wideSimdAllowed() = GetParam() == Path::wide;
    }
    void TearDown() override { oq::wideSimdAllowed() = true; }
};

#define OQ_ON_EACH_PATH(Suite)                                                                                         \
    INSTANTIATE_TEST_SUITE_P(Paths, Suite, ::testing::Values(oqtest::Path::narrow, oqtest::Path::wide),              \
                             oqtest::pathName)

} // namespace oqtest
