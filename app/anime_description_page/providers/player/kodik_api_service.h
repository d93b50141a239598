#pragma once
// The Kodik video-link client (signed link requests and the link cache). Link resolution arrives
// with the playback core; until then the client holds only its settings and resolves nothing.
#include <QString>

class KodikApiService {
public:
    KodikApiService();

    // True when the build names a Kodik host and token.
    bool isConfigured() const { return !host_.isEmpty() && !token_.isEmpty(); }

private:
    QString host_;
    QString token_;
};
