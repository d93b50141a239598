#pragma once
// The application's fonts: Rubik (every text) and Nunito (page titles), shipped as one font file
// per weight in "data/fonts" beside the executable. Missing or unreadable files are skipped; texts then fall
// back to DejaVu Sans.
#include <QString>
#include <QStringList>

class AppFonts {
public:
    // "<folder of the executable>/data/fonts".
    static QString defaultFontDir();
    // Registers every .woff/.ttf/.otf file of `dir` (the default folder when empty) with Qt's font
    // database, once per folder and process; returns the families now available from it. Needs a
    // QGuiApplication.
    // Waits for a preload of that folder when one runs.
    static QStringList load(const QString& dir = {});
    // Starts registering the default folder on a worker thread (the font database is thread-safe),
    // so start-up work runs meanwhile; the first load() waits for it. Needs a QGuiApplication.
    static void preload();
    // Whether `family` can be drawn with its own glyphs (loaded or installed on the system).
    static bool hasFamily(const QString& family);
};
