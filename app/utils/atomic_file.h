#pragma once
// Replacing a file's whole content atomically: the bytes go to a temporary file beside the target,
// which is renamed over it only when every byte is on disk. On any failure (a full disk, no
// rights, a missing folder) the temporary file is dropped and the target keeps what it held
// before, or stays absent: never a cut or empty file.
//
// Every persistent file of the application is written through here. QSaveFile alone is not
// enough: its commit() flushes its buffer on its own, ignores that flush's failure and renames the
// cut temporary file over the target (Qt 6.4: a full disk left 0 or 4,096 bytes). Here the flush
// is checked before the commit.
//
// A target that is a symbolic link is written through (the link's target is replaced), as
// QSaveFile does; callers writing into folders that outside data may have shaped remove such
// links first. Any thread; nothing throws.
#include <QByteArray>
#include <QString>

class AtomicFile {
public:
    // True when `path` now holds exactly `bytes`. False otherwise, with the reason in `error`
    // (when given); the file is then as it was before the call.
    static bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);
};
