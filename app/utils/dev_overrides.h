#pragma once
// Development overrides: the API hosts and one extra trusted root for a development or CI build
// that runs against a loopback backend (the demo backend, tools/demo_backend, writes the file).
//
// Exists only when the build option VELMORA_DEV_OVERRIDES is on (dev and ci presets); the release
// preset turns it off, and then neither this code nor its start-up calls are compiled: a release
// build never reads the file, and MyClient::addTrustedRoot stays reachable only from start-up.
//
// The file is named by the environment variable VELMORA_DEV_OVERRIDES_FILE and read once per
// process. It is a JSON object:
//   {"apiPrimaryHost": "127.0.0.1:40001", "apiFallbackHost": "127.0.0.1:40002",
//    "trustedRootPem": "-----BEGIN CERTIFICATE-----\n...",
//    "kodikHost": "127.0.0.1:40001", "kodikToken": "…", "kodikSigningKey": "…"}
// Every key is optional. The file is refused as a whole (a warning, nothing applied) when it is not
// a regular file owned by the user running the app, when others may write to it, when it is not a
// JSON object, when a host is not "host[:port]", or when the root is not a PEM certificate.
// Certificate verification stays on: the root is added beside the system roots.
#include <QByteArray>
#include <QString>
#include <optional>

class DevOverrides {
public:
    static constexpr const char* kEnvironmentVariable = "VELMORA_DEV_OVERRIDES_FILE";

    struct Values {
        QString apiPrimaryHost;
        QString apiFallbackHost;
        QByteArray trustedRootPem;
        QString kodikHost;       // the Kodik link API, with the token and key it checks
        QString kodikToken;
        QString kodikSigningKey;
    };

    DevOverrides() = delete;

    // The file named by the environment variable, read on the first call; later calls give the
    // same answer. Nothing when the variable is unset or the file was refused.
    static const std::optional<Values>& load();
    // Reads and checks one file; nothing, with the reason in `error`, when it is refused.
    static std::optional<Values> read(const QString& path, QString* error = nullptr);

    // Start-up step, before the API host resolver starts: the file's hosts replace the build's (the
    // Kodik host, token and key only when all three are given).
    static void applyHosts();
    // The file's root joins the trusted roots. False when the file names one and it could not be
    // added. (Start-up hands the root to the roots' background load instead: Values::trustedRootPem.)
    static bool addTrustedRoot();
};
