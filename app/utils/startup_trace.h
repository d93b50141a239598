#pragma once
// Start-up figures for the start-up benchmark: when the environment names VELMORA_STARTUP_TRACE
// (any value), marks print "<name>_ms <milliseconds since the process started>" on standard
// output. Without it nothing is printed and nothing is watched.
class QWidget;

class StartupTrace {
public:
    static constexpr const char* kEnvironmentVariable = "VELMORA_STARTUP_TRACE";

    static bool isEnabled();
    // Prints the mark now.
    static void mark(const char* name);
    // Prints the mark right after `widget` has painted for the first time.
    static void markFirstPaint(QWidget* widget, const char* name);
};
