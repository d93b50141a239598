#pragma once
// What one message of the web player's page means: the page posts maps with "key" (text) and
// "value"; the reader turns one into a typed message or says why it is not applied. Plain data:
// no state is touched here.
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <optional>

struct WebPlayerMessage {
    enum class Kind {
        noKey,          // no "key" (absent or null): nothing to do
        rejected,       // a key of another type, or a value of the wrong type for its key
        timeUpdate,     // position := `time`
        durationUpdate, // duration := `time`
        durationAbsent, // a duration update without a value: no change
        play,
        pause,
        videoEnded,
        videoStarted,
        loaded,         // the wrapper page rendered its player or the video started
        loading,        // the wrapper page's loading flag := `flag`
        unknown,        // a key this app does not know (`key` holds it)
    };
    static constexpr double kMaxPageSeconds = 24 * 60 * 60;

    Kind kind = Kind::noKey;
    std::chrono::milliseconds time{0};
    bool flag = false;
    QString key;

    static WebPlayerMessage read(const QVariantMap& message);
    // A number of seconds the page gave (finite, 0 … kMaxPageSeconds), or nothing.
    static std::optional<double> pageSeconds(const QVariant& value);
};
