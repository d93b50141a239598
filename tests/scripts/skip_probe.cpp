// A QtTest program for the run-test script test: its one case passes, or skips with a reason when
// VELMORA_PROBE_SKIP names one.
#include <QObject>
#include <QTest>
#include <QtGlobal>

class SkipProbe : public QObject {
    Q_OBJECT

private slots:
    void probe()
    {
        const QByteArray reason = qgetenv("VELMORA_PROBE_SKIP");
        if (!reason.isEmpty())
            QSKIP(reason.constData());
        QVERIFY(true);
    }
};

QTEST_GUILESS_MAIN(SkipProbe)
#include "skip_probe.moc"
