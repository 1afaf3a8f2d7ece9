#pragma once

// The entry point of a test program. A test file ends with
//   VORMELD_TEST_MAIN(TestClass)           (a QApplication, like QTEST_MAIN)
//   VORMELD_TEST_GUILESS_MAIN(TestClass)   (a QCoreApplication, like QTEST_GUILESS_MAIN)
//   VORMELD_TEST_APP_MAIN(TestClass, App)  (an application of type App, built from argc and argv)
// Built alone, each is the program's main. Built with VORMELD_GROUPED_TESTS, the
// files of one folder form one program: each registers its main under its file's
// name without extension, and grouped_test_main.cpp runs the one that the first
// argument names. Each test still runs in a process of its own.

#include <QtTest/QTest>

#ifdef VORMELD_GROUPED_TESTS

namespace vormeld::test {

using TestMain = int (*)(int argc, char *argv[]);

// Registers `main` under the base name of `file` (a __FILE__); returns true.
bool registerTestMain(const char *file, TestMain main);

// Registers a step that runs before the named file's main, and only for it:
// the start-up that a program of its own would do in a namespace-scope
// initialiser, such as putting the process in a time zone.
bool registerTestStartup(const char *file, void (*startup)());

} // namespace vormeld::test

// The body of Qt's QTEST_MAIN_WRAPPER, as a function of its own.
#define VORMELD_TEST_MAIN_WRAPPER(TestObject, ...)                                                  \
    static int vormeldTestMain_##TestObject(int argc, char *argv[])                                 \
    {                                                                                               \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                          \
        __VA_ARGS__                                                                                 \
        TestObject tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                  \
        return QTest::qExec(&tc, argc, argv);                                                       \
    }                                                                                               \
    [[maybe_unused]] static const bool vormeldTestRegistered_##TestObject =                         \
        ::vormeld::test::registerTestMain(__FILE__, &vormeldTestMain_##TestObject);

#define VORMELD_TEST_MAIN(TestObject) VORMELD_TEST_MAIN_WRAPPER(TestObject, QTEST_MAIN_SETUP())
#define VORMELD_TEST_GUILESS_MAIN(TestObject) \
    VORMELD_TEST_MAIN_WRAPPER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))

#else

#define VORMELD_TEST_MAIN(TestObject) QTEST_MAIN(TestObject)
#define VORMELD_TEST_GUILESS_MAIN(TestObject) QTEST_GUILESS_MAIN(TestObject)
#define VORMELD_TEST_MAIN_WRAPPER(TestObject, ...) QTEST_MAIN_WRAPPER(TestObject, __VA_ARGS__)

#endif

// A test whose application is of a type of its own; it gets the same start as
// the other tests' (no 96-dpi attribute: the type sets up its own).
#define VORMELD_TEST_APP_MAIN(TestObject, Application) \
    VORMELD_TEST_MAIN_WRAPPER(TestObject, Application app(argc, argv);)
