// The offline library's folder index entries (texts of the preference store): any bytes read as a
// folder or as nothing, without a crash; a folder read has no episodes and a cached count of at
// least 0, and writing it then reading it back is stable (the second round gives the same text as
// the first).
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "downloads/logic/offline_folder_index_store.h"
#include "downloads/models/offline_library_values.h"
#include "fuzz_check.h"
#include "fuzz_qt.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzqt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const AnimeFolderPtr folder = OfflineFolderIndexStore::decodeFolder(text);
    if (!folder)
        return 0;
    FUZZ_CHECK(folder->episodes.isEmpty());
    FUZZ_CHECK(folder->cachedEpisodeCount.value_or(-1) >= 0);
    (void)OfflineLibrary::qualityLabel(*folder);
    (void)OfflineFolderIndexStore::comesBefore(*folder, *folder);
    const QString once = OfflineFolderIndexStore::encodeFolder(*folder);
    const AnimeFolderPtr again = OfflineFolderIndexStore::decodeFolder(once);
    FUZZ_CHECK(again != nullptr);
    FUZZ_CHECK(OfflineFolderIndexStore::encodeFolder(*again) == once);
    return 0;
}
