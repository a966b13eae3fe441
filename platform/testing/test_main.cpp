// Runs each test process on its own new handset, removed afterwards unless KEEP_HANDSET is set.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "handset/host/root.h"
#include "handset/testing/handset_test.h"

namespace hs::testing {

namespace {
std::string g_root;
}

const std::string& TestRoot() {
    return g_root;
}

std::string TestDataDir() {
    const char* env = std::getenv("PELARA_TESTDATA");
    // An empty variable counts as unset, so the folder next to the source tree is used then too.
    if (env && *env) return env;
    return std::string(PELARA_SOURCE_DIR) + "/../shared/testdata";
}

bool HasTestData(const std::string& relative) {
    std::error_code ec;
    // With the error code, a query that fails gives false instead of throwing.
    return std::filesystem::exists(std::filesystem::path(TestDataDir()) / relative, ec);
}

std::string MissingTestDataReason(const std::string& relative) {
    return "needs " + relative + " of the shared test data, which is not at " + TestDataDir() +
           " (set PELARA_TESTDATA to its folder)";
}

}  // namespace hs::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("HANDSET_TEST_PROGRAMS", (hs::BinDir() + "/handset-test-programs.tsv").c_str(), 0);
    // A child that a test started inherits its parent's handset.
    const char* inherited = std::getenv("HANDSET_ROOT");
    // A handset is inherited when HANDSET_ROOT is not empty and HANDSET_TEST_CHILD is set as well.
    // A HANDSET_ROOT that is set without the second variable is ignored and replaced.
    bool own = !(inherited && *inherited && std::getenv("HANDSET_TEST_CHILD"));
    if (own) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "handset-test-XXXXXX").string();
        // mkdtemp writes the unique name over the X's inside the string, so tmpl holds the real
        // path from here on.
        if (!mkdtemp(tmpl.data())) return 2;
        hs::testing::g_root = tmpl;
        setenv("HANDSET_ROOT", tmpl.c_str(), 1);
    } else {
        hs::testing::g_root = inherited;
    }
    int rc = RUN_ALL_TESTS();
    // A child must leave the folder in place, since it belongs to the parent's run.
    if (own && !std::getenv("KEEP_HANDSET")) {
        std::error_code ec;
        std::filesystem::remove_all(hs::testing::g_root, ec);
    }
    return rc;
}
