// Helpers for tests that run on a handset.
#pragma once

#include <string>

namespace hs::testing {

// The fresh handset root this test process runs on (HANDSET_ROOT is set to it before main).
const std::string& TestRoot();
// The source tree's shared test data folder (../shared/testdata beside the checkout, or
// PELARA_TESTDATA).
std::string TestDataDir();
// Whether the shared test data holds `relative` (a file or a folder); a clone without ../shared
// has none of it.
bool HasTestData(const std::string& relative);
std::string MissingTestDataReason(const std::string& relative);

}  // namespace hs::testing

// First in a test that reads the shared test data: without it the test is skipped, saying why.
#define HS_REQUIRE_TESTDATA(relative)           \
    if (::hs::testing::HasTestData(relative)) { \
    } else                                      \
        GTEST_SKIP() << ::hs::testing::MissingTestDataReason(relative)
