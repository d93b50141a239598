#pragma once
// Which phone platform the application runs on: `isIOSAndNotWeb` is true only on iOS,
// `isAndroidAndNotWeb` only on Android. This desktop build is neither, so both are false; tests
// switch them on to reach the phone paths (AirPlay, the texture and native player engines).
class PlatformPredicates {
public:
    PlatformPredicates() = delete;

    static bool isIOSAndNotWeb();
    static bool isAndroidAndNotWeb();

    // Tests: pretend to run on iOS or Android (both false restores this build's answer).
    static void setForTests(bool ios, bool android);
};
