#pragma once
// The download engine's fixed numbers in one place. Production code reads instance(); tests
// shorten the waits through it and one test pins the production values (defaults()).
#include <QString>
#include <QtGlobal>

struct DownloadSettings {
    qint64 connectTimeoutMs = 45'000;   // opening a request and waiting for its response head
    qint64 idleTimeoutMs = 45'000;      // no body chunk for this long fails the fetch
    int maxRedirects = 5;               // redirects followed per logical request
    int maxTries = 3;                   // tries per part and per playlist resource
    qint64 retryDelay1Ms = 600;         // wait after a failed try 1
    qint64 retryDelay2Ms = 1'200;       // wait after a failed try 2
    qint64 saveDebounceMs = 2'000;      // debounced manifest write
    qint64 playableCacheMs = 5'000;     // isPlayableOnDisk answer kept this long
    qint64 byteReportIntervalMs = 250;  // byte progress reported at most this often per part
    int logGatePercent = 5;             // a progress line needs this many points more ...
    qint64 logGateMs = 5'000;           // ... or this much time since the last one
    int logErrorChars = 160;            // compacted error texts are cut here
    qint64 playlistMaxBytes = 4 * 1024 * 1024; // fetchText refuses a longer body
    qint64 drainMaxBytes = 256 * 1024;  // body of a redirect or error read to keep the connection
    qint64 readChunkBytes = 64 * 1024;  // bounded read buffer of a body
    // AniLibria's cloud cache hosts: <prefix>… under the main cache host's parent domain.
    QString aniLibriaCloudHostPrefix = QStringLiteral("cache-cloud");

    static DownloadSettings defaults() { return {}; }
    static DownloadSettings& instance()
    {
        static DownloadSettings settings;
        return settings;
    }
};
