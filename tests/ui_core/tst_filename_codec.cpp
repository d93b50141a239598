// File-name codec of downloads: storage and display forms, strict decoding, unsafe names.
#include <QDir>
#include <QFile>
#include <QTest>

#include "support/test_env.h"
#include "utils/filename_codec.h"

// Checks a reversible mapping between a download's real name and the name it gets on disk. Names
// that are plain and safe are kept; others become "ru_" plus the unpadded base64url of their UTF-8
// bytes, with a safe ASCII extension left readable after the payload. Qt Test fills a table from a
// slot ending in _data and then runs the slot of the same name once per row, so the expected
// strings live in the tables and the checks in the short slots. The last slot leaves strings
// behind and creates real folders to show that stored names cannot leave their parent.
class TestFilenameCodec : public QObject {
    Q_OBJECT

private slots:
    void storage_data();
    void storage();
    void storageEdgeNames();
    void display_data();
    void display();
    void roundTripsEveryKindOfName_data();
    void roundTripsEveryKindOfName();
    void decodedOnlyWhenCanonical_data();
    void decodedOnlyWhenCanonical();
    void equality();
    void storedNamesStayInsideTheirFolder();
};

// The payload is built from bytes, not characters. "Ёж" is D0 81 D0 B6: the first three bytes give
// 0IHQ, and the last byte, B6, gives tg with four zero bits filling up the second character.
void TestFilenameCodec::storage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");

    // Only the part before the extension is encoded: the 8 bytes of "Тест" become 11 characters
    // and .mp4 is appended unchanged.
    QTest::newRow("cyrillic with extension") << u"Тест.mp4"_qs << u"ru_0KLQtdGB0YI.mp4"_qs;
    QTest::newRow("cyrillic without extension") << u"Ёж"_qs << u"ru_0IHQtg"_qs;
    QTest::newRow("plain ascii with blank") << u"episode 1.mp4"_qs << u"episode 1.mp4"_qs;
    QTest::newRow("non-ascii extension goes into the payload")
        << u"a.тест"_qs << (u"ru_"_qs + QString::fromLatin1(QByteArray("a.тест").toBase64(
                                                  QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    // The split happens at the last dot, so "a/b" (61 2F 62) turns into YS9i while .mp4 stays
    // outside the payload.
    QTest::newRow("slash, extension after it kept") << u"a/b.mp4"_qs << u"ru_YS9i.mp4"_qs;
    QTest::newRow("backslash") << u"a\\b"_qs << u"ru_YVxi"_qs;
    QTest::newRow("extension before a separator is not one") << u"a.b/c"_qs << u"ru_YS5iL2M"_qs;
    QTest::newRow("leading dot is no extension") << u".hidden"_qs << u".hidden"_qs;
    // With nothing after the dot there is no extension to keep, so the dot itself is encoded as a
    // fifth byte, 2E.
    QTest::newRow("trailing dot is no extension") << u"Ёж."_qs << u"ru_0IHQti4"_qs;
    // Names that could climb out of a folder or cannot be created on Windows.
    QTest::newRow("dot") << u"."_qs << u"ru_Lg"_qs;
    QTest::newRow("dot dot") << u".."_qs << u"ru_Li4"_qs;
    // Only "../x" goes into the payload. The dots and the slash vanish from the stored name, yet
    // the extension still shows the file type.
    QTest::newRow("parent path") << u"../x.mp4"_qs << u"ru_Li4veA.mp4"_qs;
    QTest::newRow("control character") << u"a\tb"_qs << u"ru_YQli"_qs;
    QTest::newRow("DEL") << u"a\x7f"_qs << u"ru_YX8"_qs;
    QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0)) << u"ru_YQA"_qs;
    QTest::newRow("colon") << u"Re:Zero.mp4"_qs << u"ru_UmU6WmVybw.mp4"_qs;
    QTest::newRow("star") << u"a*"_qs << u"ru_YSo"_qs;
    QTest::newRow("question mark") << u"why?"_qs << u"ru_d2h5Pw"_qs;
    QTest::newRow("quote") << u"\"q\""_qs << u"ru_InEi"_qs;
    // The final character is the URL-safe alphabet's "-" for value 62. Standard base64 would put
    // "+" here, and its "/" for value 63 would bring a separator back into the name.
    QTest::newRow("angle brackets") << u"<a>"_qs << u"ru_PGE-"_qs;
    QTest::newRow("pipe") << u"a|b"_qs << u"ru_YXxi"_qs;
    // An extension is kept only if it is safe itself. Here "m:4" holds a colon, so the whole name,
    // dot included, is encoded.
    QTest::newRow("unsafe extension is not split off") << u"a.m:4"_qs << u"ru_YS5tOjQ"_qs;
}

void TestFilenameCodec::storage()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QCOMPARE(FilenameCodecX::toStorageFileName(name), stored);
    // Storing is idempotent and the display form gives the name back.
    QCOMPARE(FilenameCodecX::toStorageFileName(stored), stored);
    // The name is compared in composed form (NFC) because storing composes it first; a decomposed
    // input does not come back in its original code point sequence.
    QCOMPARE(FilenameCodecX::toDisplayFileName(stored), name.normalized(QString::NormalizationForm_C));
}

void TestFilenameCodec::storageEdgeNames()
{
    // An encoded name is stored as it is.
    QCOMPARE(FilenameCodecX::toStorageFileName(u"ru_0KLQtdGB0YI.mp4"_qs), u"ru_0KLQtdGB0YI.mp4"_qs);
    // The empty name is stored as the bare prefix, which is a plain name of its own.
    QCOMPARE(FilenameCodecX::toStorageFileName(QString()), u"ru_"_qs);
    // The empty name is the exception to the round trip: it is stored as "ru_", and that is shown
    // as "ru_", not as an empty string.
    QCOMPARE(FilenameCodecX::toDisplayFileName(u"ru_"_qs), u"ru_"_qs);
    QVERIFY(!FilenameCodecX::isLosslessEncoded(u"ru_"_qs));
    QVERIFY(!FilenameCodecX::isLosslessEncoded(u"ru_.mp4"_qs));
    // A decomposed name and its composed form store identically.
    const QString composed = u"Ёж.mp4"_qs;
    // NFD splits Ё into Е plus a combining mark, so the two strings differ in code points although
    // they look the same. Without composing first, one title could end up as two files.
    const QString decomposed = composed.normalized(QString::NormalizationForm_D);
    QVERIFY(composed != decomposed);
    QCOMPARE(FilenameCodecX::toStorageFileName(decomposed), FilenameCodecX::toStorageFileName(composed));
    QCOMPARE(FilenameCodecX::toStorageFileName(composed), u"ru_0IHQtg.mp4"_qs);
}

void TestFilenameCodec::display_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    QTest::newRow("encoded") << u"ru_0KLQtdGB0YI.mp4"_qs << u"Тест.mp4"_qs;
    QTest::newRow("plain") << u"episode 1.mp4"_qs << u"episode 1.mp4"_qs;
    QTest::newRow("prefix alone") << u"ru_"_qs << u"ru_"_qs;
    // The payload "test" is valid base64 for B5 EB 2D, but B5 cannot start a UTF-8 sequence, so
    // the name is taken as an ordinary one.
    QTest::newRow("looks encoded, not valid UTF-8") << u"ru_test"_qs << u"ru_test"_qs;
    // Decoding does not ask whether the encoder would have produced the name: "test" is stored
    // plain, yet its encoded spelling is still decoded.
    QTest::newRow("looks encoded, decodes") << u"ru_dGVzdA"_qs << u"test"_qs;
    QTest::newRow("payload with a dot") << u"ru_ab.c.mp4"_qs << u"ru_ab.c.mp4"_qs;
    // Names written by older versions (raw, unsafe on some systems) keep displaying as written.
    QTest::newRow("older raw colon name") << u"Re:Zero.mp4"_qs << u"Re:Zero.mp4"_qs;
    QTest::newRow("older raw cyrillic name") << u"Тест.mp4"_qs << u"Тест.mp4"_qs;
    QTest::newRow("decomposed raw name is shown composed") << u"е\u0308"_qs << u"ё"_qs;
}

void TestFilenameCodec::display()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(FilenameCodecX::toDisplayFileName(stored), shown);
}

void TestFilenameCodec::roundTripsEveryKindOfName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("emoji (surrogate pair)") << u"Аниме 😀 серия 1.mkv"_qs;
    // Many UTF-8 decoders drop a leading U+FEFF as a byte order mark. Losing it here would change
    // the name.
    QTest::newRow("byte order mark kept") << u"\uFEFFзаголовок"_qs;
    QTest::newRow("payload needing 1 pad") << u"Ж"_qs;     // 2 bytes → 3 chars
    QTest::newRow("payload needing 2 pads") << u"Жa"_qs;   // 3 bytes → 4 chars
    QTest::newRow("payload needing 0 pads") << u"Жab"_qs;  // 4 bytes → 6 chars
    // The repeated part has 115 characters and 215 UTF-8 bytes, which makes a payload of 287
    // characters.
    QTest::newRow("long name") << QString(u"Очень длинное название "_qs).repeated(5) + u".ts"_qs;
    QTest::newRow("composed and decomposed the same") << u"Ёж"_qs.normalized(QString::NormalizationForm_D);
}

void TestFilenameCodec::roundTripsEveryKindOfName()
{
    QFETCH(QString, name);
    const QString stored = FilenameCodecX::toStorageFileName(name);
    QVERIFY(FilenameCodecX::isLosslessEncoded(stored));
    QVERIFY(FilenameCodecX::isSafeName(stored));
    QCOMPARE(FilenameCodecX::toDisplayFileName(stored), name.normalized(QString::NormalizationForm_C));
    // Composed and original input must give the same stored name, which the decomposed row puts to
    // the test.
    QCOMPARE(FilenameCodecX::toStorageFileName(name.normalized(QString::NormalizationForm_C)), stored);
}

// Each name should have one encoded spelling, so a payload is refused when its base64 or its UTF-8
// is not in the strict form. A lenient decoder would let several stored names stand for one title.
void TestFilenameCodec::decodedOnlyWhenCanonical_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("canonical") << u"ru_0IHQtg"_qs << true;
    // Five characters cannot occur: a remainder of one carries 6 bits, less than a byte.
    QTest::newRow("one character left over") << u"ru_0IHQt"_qs << false;
    // The last character h is 33 where g is 32. The extra bit lies in the four filler bits, so a
    // lenient decoder would read the same "Ёж" from both spellings.
    QTest::newRow("unused bits set") << u"ru_0IHQth"_qs << false;
    QTest::newRow("padding is not part of the alphabet") << u"ru_0IHQtg=="_qs << false;
    QTest::newRow("standard alphabet plus") << u"ru_0I+Qtg"_qs << false;
    // C0 AF is a two-byte spelling of "/". Accepting it would give the separator a second encoded
    // form.
    QTest::newRow("overlong UTF-8 (C0 AF)") << u"ru_wK8"_qs << false;
    QTest::newRow("UTF-16 surrogate in UTF-8 (ED A0 80)") << u"ru_7aCA"_qs << false;
    QTest::newRow("above U+10FFFF (F4 90 80 80)") << u"ru_9JCAgA"_qs << false;
    QTest::newRow("truncated sequence (D0)") << u"ru_0A"_qs << false;
    QTest::newRow("lone continuation byte (80)") << u"ru_gA"_qs << false;
}

void TestFilenameCodec::decodedOnlyWhenCanonical()
{
    QFETCH(QString, name);
    QFETCH(bool, decodes);
    QCOMPARE(FilenameCodecX::tryDecodeLossless(name).has_value(), decodes);
    // A refused name is not an error for the user interface: it is shown exactly as it is written
    // on disk.
    if (!decodes)
        QCOMPARE(FilenameCodecX::toDisplayFileName(name), name);
}

void TestFilenameCodec::equality()
{
    QVERIFY(FilenameCodecX::filenameEquals(u"ru_0KLQtdGB0YI.mp4"_qs, u"Тест.mp4"_qs));
    QVERIFY(FilenameCodecX::filenameEquals(u"Ёж"_qs.normalized(QString::NormalizationForm_D), u"ru_0IHQtg"_qs));
    // A name stored raw by an older version equals the same name stored encoded now.
    QVERIFY(FilenameCodecX::filenameEquals(u"Re:Zero.mp4"_qs, FilenameCodecX::toStorageFileName(u"Re:Zero.mp4"_qs)));
    QVERIFY(!FilenameCodecX::filenameEquals(u"Тест.mp4"_qs, u"Тест.mkv"_qs));
    // "ru_test" does not decode, so it stands for itself and not for the text after the prefix.
    QVERIFY(!FilenameCodecX::filenameEquals(u"ru_test"_qs, u"test"_qs));
}

// Real files: every stored name is created inside its folder, never elsewhere.
void TestFilenameCodec::storedNamesStayInsideTheirFolder()
{
    testsupport::TempDir tmp;
    QDir root(tmp.path());
    QVERIFY(root.mkdir(u"downloads"_qs));
    QDir downloads(root.filePath(u"downloads"_qs));
    const QStringList names = {u".."_qs, u"."_qs, u"../escape"_qs, u"..\\escape"_qs, u"a/b"_qs,
                               u"/etc/passwd"_qs, u"Re:Zero"_qs, u"Тест"_qs, u"what?*"_qs};
    for (const QString& name : names) {
        const QString stored = FilenameCodecX::toStorageFileName(name);
        QVERIFY2(!stored.contains(u'/') && !stored.contains(u'\\'), qPrintable(stored));
        QVERIFY2(stored != u"."_qs && stored != u".."_qs, qPrintable(stored));
        // QDir::mkdir returns false if the folder already exists, so this also fails when two of
        // the names map to the same stored name.
        QVERIFY2(downloads.mkdir(stored), qPrintable(stored));
        // The parent of the created path must be the downloads folder itself; a separator left in
        // the stored name would make it a different one.
        QCOMPARE(QFileInfo(downloads.filePath(stored)).absoluteDir().absolutePath(), downloads.absolutePath());
        // The names in the list are already composed, so they can be compared without normalizing.
        QCOMPARE(FilenameCodecX::toDisplayFileName(stored), name);
    }
    // A stored "../escape" would have landed here, next to downloads, so the parent may list
    // nothing else.
    QCOMPARE(root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"downloads"_qs});
}

// The codec needs no GUI, so a QCoreApplication is enough. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFilenameCodec)
#include "tst_filename_codec.moc"
