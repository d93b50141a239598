#pragma once
// DownloadsIssuesDialog: the problems the offline library found (card look, swipeable, dismiss key
// "downloadsIssuesDialog", at most 520 wide): the library's issue summary ("Найдены проблемы."
// when it is empty), a note when unfinished downloads will be removed, and "Исправить". It follows
// the library holder: every notification rebuilds the text.
//
// "Исправить" reads the download holder, closes the dialog, collects the paths of the downloads
// still running (so the repair leaves them alone), waits for the library's repair with them,
// refreshes the download holder's lookup and waits for the library's rescan. A failure ends the
// sequence silently: the dialog is closed already.
#include <QCoroTask>
#include <QPointer>
#include <QSet>

#include "components/dialogs/kit_dialog.h"
#include "downloads/providers/download_provider.h"

class WatchOfflineProvider;
class KitText;
class SoftIconButton;

class DownloadsIssuesDialog : public KitDialog {
    Q_OBJECT
public:
    // Over the app-lifetime holders when none are given.
    explicit DownloadsIssuesDialog(WatchOfflineProvider* library = nullptr, DownloadProvider* downloads = nullptr,
                                   QWidget* parent = nullptr);

    // Paths of the running downloads: a job's folder name when it has one, else the task's
    // directory, "/" and file name when both are known; each in Unicode form C, without duplicates.
    static QSet<QString> activePathsToKeep(const QList<ActiveDownloadEntry>& downloads);
    // The repair sequence (after the dialog closed).
    static QCoro::Task<void> fix(QPointer<WatchOfflineProvider> library, QPointer<DownloadProvider> downloads);

    KitText* summaryText() const { return summary_; }
    KitText* brokenNote() const { return note_; }
    SoftIconButton* fixButton() const { return fix_; }

private:
    void rebuild();
    void onFix();

    QPointer<WatchOfflineProvider> library_;
    QPointer<DownloadProvider> downloads_;
    KitText* summary_;
    KitText* note_;
    QWidget* noteGap_;
    SoftIconButton* fix_;
    bool fixing_ = false;
};
