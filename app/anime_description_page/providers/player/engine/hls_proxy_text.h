#pragma once
// The text readers of the loopback HLS proxy, plain functions over bytes: the request head mpv
// sends and the playlists the proxy rewrites. Nothing here throws or touches the network.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// One parsed request head.
struct HlsProxyRequestHead {
    QByteArray method;
    QByteArray target;                                // as sent
    QString path;                                     // decoded path
    QList<QPair<QString, QString>> query;             // decoded, in order
    QList<QPair<QByteArray, QByteArray>> headers;     // in order
    // First header named `name` (case-insensitive); empty when absent.
    QByteArray header(const QByteArray& name) const;
    // First query value of `key`; null when absent.
    QString queryValue(const QString& key) const;
};

namespace HlsProxyText {
// Parses a request head (without the blank line). None when malformed: no "METHOD /target
// HTTP/1.x" line, or a header line without a colon.
std::optional<HlsProxyRequestHead> parseRequestHead(const QByteArray& head);
// Rewrites every URI of a playlist (URI lines and non-empty URI="..." attributes) to `localUrl` of
// the URI resolved against `base`. Lines split at \n, \r\n or \r; joined with \n; one final \n.
QString rewriteManifest(const QString& text, const QUrl& base, const std::function<QString(const QUrl&)>& localUrl);
// Lines that are neither blank nor tags.
int countUriLines(const QString& text);
} // namespace HlsProxyText
