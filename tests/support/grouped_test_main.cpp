// The main of a program that holds the tests of one folder (VORMELD_GROUPED_TESTS):
//   tests_<folder> <test file name> [Qt Test arguments ...]
// runs the test of that file alone, in this process, as its own program would.


#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include "support/test_main.h"

namespace vormeld::test {
namespace {

struct GroupedTest
{
    TestMain main = nullptr;
    void (*startup)() = nullptr;
};

// Filled by the test files' namespace-scope initialisers, before main.
std::map<std::string, GroupedTest, std::less<>> &groupedTests()
{
    static std::map<std::string, GroupedTest, std::less<>> tests;
    return tests;
}

std::string groupedTestName(std::string_view file)
{
    if (const auto slash = file.find_last_of("/\\"); slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    if (const auto dot = file.find('.'); dot != std::string_view::npos)
        file = file.substr(0, dot);
    return std::string(file);
}

} // namespace

bool registerTestMain(const char *file, TestMain main)
{
    GroupedTest &test = groupedTests()[groupedTestName(file)];
    if (test.main) {
        std::fprintf(stderr, "two tests are named %s\n", groupedTestName(file).c_str());
        std::abort();
    }
    test.main = main;
    return true;
}

bool registerTestStartup(const char *file, void (*startup)())
{
    GroupedTest &test = groupedTests()[groupedTestName(file)];
    if (test.startup) {
        std::fprintf(stderr, "%s has two start-up steps\n", groupedTestName(file).c_str());
        std::abort();
    }
    test.startup = startup;
    return true;
}

} // namespace vormeld::test

int main(int argc, char *argv[])
{
    const auto &tests = vormeld::test::groupedTests();
    const auto found = argc > 1 ? tests.find(std::string_view(argv[1])) : tests.end();
    if (found == tests.end() || !found->second.main) {
        std::fprintf(stderr, "usage: %s TEST [Qt Test arguments]\n%s test; the tests here:\n",
                     argc > 0 ? argv[0] : "tests", argc > 1 ? "unknown" : "no");
        for (const auto &[name, test] : tests) {
            if (test.main)
                std::fprintf(stderr, "  %s\n", name.c_str());
        }
        return 2;
    }
    if (found->second.startup)
        found->second.startup();
    // The test sees the arguments its own program would: a program named after the
    // test, in this program's folder, then Qt Test's options. The application name
    // comes from that name, and with it the test's own cache, data and settings
    // folders, which tests of one folder running side by side must not share.
    std::string program(argv[0]);
    const auto slash = program.find_last_of('/');
    program = (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + found->first;
    argv[0] = program.data();
    for (int i = 1; i < argc; ++i)
        argv[i] = argv[i + 1];
    --argc;
    return found->second.main(argc, argv);
}
