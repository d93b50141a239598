#pragma once
// What a sign-in step gives: a value, nothing (refused or cancelled), or an error (for example a
// reply or token that could not be read). Errors are texts without secrets.
#include <QString>
#include <optional>

template <typename T>
struct AuthOutcome {
    std::optional<T> value;
    QString error; // non-empty: the step failed with this error

    bool failed() const { return !error.isEmpty(); }
    static AuthOutcome ok(std::optional<T> v) { return AuthOutcome{std::move(v), {}}; }
    static AuthOutcome fail(QString e) { return AuthOutcome{std::nullopt, std::move(e)}; }
};
