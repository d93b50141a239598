#pragma once
// Qt set-up shared by the fuzz targets: one QCoreApplication (some readers ask for the
// application's clock and locale) and Qt's own messages kept quiet.
#include <QCoreApplication>
#include <QtGlobal>
#include <cstdlib>

namespace fuzzqt {

inline void quietMessages(QtMsgType type, const QMessageLogContext&, const QString&)
{
    if (type == QtFatalMsg)
        std::abort();
}

inline void init(int* argc, char*** argv)
{
    qInstallMessageHandler(quietMessages);
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
}

} // namespace fuzzqt
