/*
 * Keeps one failure counter for the process and prints each failure to standard output as it is
 * found. CHECK and CHECK_EQ both end in fail(), which raises the counter. RUN_TEST compares the
 * counter before and after a case to print PASS or FAIL. TEST_EXIT_CODE turns the total into 0 or
 * 1, so it has to be read after the last case.
 */
#pragma once
// A very small check harness for the Win32 tests (no Qt in the cross build): CHECK records a
// failure with its line and goes on; RUN_TEST runs one case; the exit code counts failures.
#include <cstdio>
#include <string>

namespace win32_check {

// The static local gives every source file that includes this header the same counter. It is a
// plain int without a lock, so checks belong on one thread.
inline int& failures()
{
    static int count = 0;
    return count;
}

inline void fail(const char* file, int line, const std::string& what)
{
    ++failures();
    std::printf("FAIL %s:%d: %s\n", file, line, what.c_str());
    std::fflush(stdout);
}

// Both texts are built by the caller before the comparison, so the operands need a show() overload
// even when the check passes.
template <typename A, typename B>
void checkEqual(const A& actual, const B& expected, const char* text, const char* file, int line,
                const std::string& actualText, const std::string& expectedText)
{
    if (!(actual == expected))
        fail(file, line, std::string(text) + ": got " + actualText + ", expected " + expectedText);
}

inline std::string show(const std::string& s) { return "\"" + s + "\""; }
inline std::string show(const char* s) { return show(std::string(s)); }
// Without this overload a bool would reach the template below and print as 1 or 0.
inline std::string show(bool b) { return b ? "true" : "false"; }
template <typename T> std::string show(const T& v) { return std::to_string(v); }

} // namespace win32_check

#define CHECK(cond)                                                                               \
    do {                                                                                          \
        if (!(cond))                                                                              \
            ::win32_check::fail(__FILE__, __LINE__, #cond);                                       \
    } while (0)

// The references keep temporaries alive and evaluate each operand once, so an expression with side
// effects is fine here.
#define CHECK_EQ(actual, expected)                                                                \
    do {                                                                                          \
        const auto& a_ = (actual);                                                                \
        const auto& e_ = (expected);                                                              \
        ::win32_check::checkEqual(a_, e_, #actual " == " #expected, __FILE__, __LINE__,           \
                                  ::win32_check::show(a_), ::win32_check::show(e_));              \
    } while (0)

#define RUN_TEST(fn)                                                                              \
    do {                                                                                          \
        const int before_ = ::win32_check::failures();                                            \
        fn();                                                                                     \
        std::printf("%s %s\n", ::win32_check::failures() == before_ ? "PASS" : "FAIL", #fn);      \
        std::fflush(stdout);                                                                      \
    } while (0)

#define TEST_EXIT_CODE() (::win32_check::failures() == 0 ? 0 : 1)
