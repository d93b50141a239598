#pragma once
// The process's shared OpenGL context, created on first need instead of at start.
//
// The web engine and the video surface need one context every other GL context of the process
// shares its resources with. Creating it loads the GL driver (on a software renderer: Mesa and
// its compiler, tens of MiB and a hundred milliseconds), so the program does not ask the toolkit
// for it at start: the first page with a web view and the first video surface call
// ensureGlShareContext() before they are made. Windows that never show either load no GL at all.
class GlShareContext {
public:
    // Creates the shared context once (UI thread, after the application object exists); later
    // calls do nothing. True when the process has a shared context afterwards (false without
    // GL support, e.g. on the offscreen platform: callers then go on as they would without one).
    static bool ensure();
};
