// The download log: line format, the per-job progress gate, URL and error compaction.
#include <QTest>

#include "downloads/logic/download_logger.h"
#include "utils/clock.h"

// Calls the logger's static functions and checks the text they hand to a print sink or return.
// Each test starts from a reset logger whose sink appends to one shared list, so positions in that
// list follow the order of the calls. Tests that depend on time put a manual clock in place first,
// which makes stamps and gate intervals exact.
class TestDownloadLog : public QObject {
    Q_OBJECT

    QStringList lines_;

private slots:
    void init()
    {
        lines_.clear();
        DownloadLogger::resetForTests();
        DownloadLogger::setPrintSink([this](const QString& l) { lines_.append(l); });
    }
    // The sink captures the test object, so it is taken out after each test and cannot be called
    // once that object is gone.
    void cleanup() { DownloadLogger::setPrintSink(nullptr); }

    void linesCarryTimeEventAndSanitisedValues()
    {
        ScopedManualClock clock;
        // Tab, space and newline each become an underscore, a null text prints as a dash, and a
        // key without a value (c) is left out of the line.
        DownloadLogger::emitEvent("x.y", {{"a", QString("two\twords\nhere")}, {"b", QString()}, {"c", std::nullopt}, {"d", QString("v")}});
        clock->advance(12'449);
        DownloadLogger::jobStart("j1", "hls", 240, 37);
        QCOMPARE(lines_.value(0), QString("[DL] t=0.0 evt=x.y a=two_words_here b=- d=v"));
        QCOMPARE(lines_.value(1), QString("[DL] t=12.4 evt=job.start job=j1 kind=hls parts=240 resumedFrom=37"));
        DownloadLogger::jobStart("j1", "hls", 3, std::nullopt);
        QCOMPARE(lines_.value(2), QString("[DL] t=12.4 evt=job.start job=j1 kind=hls parts=3"));
    }

    void theGateThinsProgressLines()
    {
        ScopedManualClock clock;
        // The first value prints. 2 and 4 are less than 5 points above the printed 0 and come
        // within 200 ms, so they are dropped; 6 and 100 are far enough on.
        for (int pct : {0, 2, 4, 6, 100}) {
            DownloadLogger::jobProgress("g", pct, std::nullopt);
            clock->advance(100);
        }
        QCOMPARE(lines_.size(), 3);
        QVERIFY(lines_[0].endsWith("pct=0") && lines_[1].endsWith("pct=6") && lines_[2].endsWith("pct=100"));
        lines_.clear();
        DownloadLogger::jobStart("h", "hls", 1, std::nullopt); // removes the gate
        DownloadLogger::jobProgress("h", 50, 10);
        DownloadLogger::jobProgress("h", 3, 11); // a restarted part: suppressed ...
        clock->advance(4999);
        DownloadLogger::jobProgress("h", 3, 12);
        clock->advance(1);
        DownloadLogger::jobProgress("h", 3, 13); // ... until 5 s after the 50
        // The three lines are the job start, the 50 and the last 3; the calls with 11 and 12 bytes
        // wrote nothing.
        QCOMPARE(lines_.size(), 3);
        QVERIFY(lines_.last().endsWith("pct=3 bytes=13"));
    }

    void urlsAreHostAndPathOnly()
    {
        // User info, port, query and fragment all go.
        QCOMPARE(DownloadLogger::compactUrl(QString("https://user:pw@cdn.example:8443/a/b.ts?token=secret#f")),
                 QString("cdn.example/a/b.ts"));
        QCOMPARE(DownloadLogger::compactUrl(QString()), QString("-"));
        QCOMPARE(DownloadLogger::compactUrl(QString("no host here")), QString("unknown"));
    }

    void errorsAreShortenedAndNeverSplitASurrogatePair()
    {
        // The comma after the token stays in the text, so an address ends before it, and the
        // newline turns into a space.
        const QString text = "HTTP 403 at https://cdn.example/x.ts?token=abc, then\nhttp://h.example/p?q=1 end";
        QCOMPARE(DownloadLogger::compactError(text),
                 QString("HTTP 403 at <url:cdn.example/x.ts>, then <url:h.example/p> end"));
        // An address without a scheme is found by its two slashes, so its token is cut as well.
        QCOMPARE(DownloadLogger::compactError(QString("Kodik: //kodik.example/seria/1/hash/720p?token=t&ip=1.2.3.4 failed")),
                 QString("Kodik: <url:kodik.example/seria/1/hash/720p> failed"));
        QCOMPARE(DownloadLogger::compactError(QString("at HTTPS://Cdn.Example/p?k=v")), QString("at <url:cdn.example/p>"));
        const QString longText(400, QLatin1Char('e'));
        // 160 characters are kept and three dots added.
        QCOMPARE(DownloadLogger::compactError(longText).size(), 163);
        // The URL is shortened before the length is measured.
        const QString withUrl = "https://cdn.example/a?" + QString(300, 'q');
        QCOMPARE(DownloadLogger::compactError(withUrl), QString("<url:cdn.example/a>"));
        // An emoji across the cut: its pair stays whole (dropped), no lone high surrogate.
        const QString emoji = QString(159, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + "tail";
        // The emoji takes two UTF-16 units, at 159 and 160. A plain cut at 160 would keep the
        // first alone, so the cut moves back to 159.
        const QString cut = DownloadLogger::compactError(emoji);
        QVERIFY(!cut.at(cut.size() - 4).isHighSurrogate());
        QCOMPARE(cut, QString(159, 'a') + "...");
    }

    void failureLinesCarryNoQueryOrToken()
    {
        DownloadLogger::jobFail("Не удалось скачать https://cdn.example/s.ts?token=T0K: HTTP 404", "j", 40);
        DownloadLogger::partFail(3, "Empty response from https://cdn.example/s.ts?sig=abc", 4, "j", 10);
        // The question mark check catches a query under whatever key it has.
        for (const QString& l : lines_) {
            QVERIFY2(!l.contains("token") && !l.contains("T0K") && !l.contains("sig=") && !l.contains('?'), qPrintable(l));
        }
        QVERIFY(lines_[1].contains("part=4/10 attempts=3"));
    }
};

QTEST_GUILESS_MAIN(TestDownloadLog)
#include "tst_download_log.moc"
