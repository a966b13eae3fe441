// Helpers for tests that run on a handset.
#pragma once

#include <string>

namespace hs::testing {

// The fresh handset root this test process runs on (HANDSET_ROOT is set to it before main).
const std::string& TestRoot();
// The source tree's shared test data folder (../shared/testdata beside the checkout).
std::string TestDataDir();

}  // namespace hs::testing
