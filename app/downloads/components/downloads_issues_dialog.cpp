/*
 * Builds the card that lists problems of the offline library and runs the repair once the user
 * asks for it. One rebuild path fills the text, at the end of construction and again at each
 * change the library reports. The repair is a static coroutine with its own guarded pointers to
 * the two holders, so it carries on after the dialog has closed.
 */
#include "downloads/components/downloads_issues_dialog.h"

#include "components/buttons/soft_icon_button.h"
#include "components/dialogs/dialog_parts.h"
#include "components/dialogs/dialogs.h"
#include "components/kit_text.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "downloads/providers/watch_offline_provider.h"
#include "utils/async.h"
#include "provider_container.h"

QSet<QString> DownloadsIssuesDialog::activePathsToKeep(const QList<ActiveDownloadEntry>& downloads)
{
    QSet<QString> paths;
    for (const ActiveDownloadEntry& d : downloads) {
        QString path;
        if (!d.jobFolderName.isEmpty())
            path = d.jobFolderName;
        else if (!d.taskDirectory.isEmpty() && !d.taskFileName.isEmpty())
            path = d.taskDirectory + QLatin1Char('/') + d.taskFileName;
        // An entry with neither path known adds nothing. Form C makes a name stored as "и" plus a
        // combining breve equal to the same name with the single letter "й".
        if (!path.isEmpty())
            paths.insert(path.normalized(QString::NormalizationForm_C));
    }
    return paths;
}

QCoro::Task<void> DownloadsIssuesDialog::fix(QPointer<WatchOfflineProvider> library, QPointer<DownloadProvider> downloads)
{
    if (!library || !downloads)
        co_return;
    // Taken once, before the first wait, so it holds the downloads active at the moment the repair
    // starts.
    const QSet<QString> keep = activePathsToKeep(downloads->activeDownloadEntries());
    try {
        co_await library->fixIssues(keep);
        // Either holder may have been destroyed during the wait; its guarded pointer is then null.
        if (!downloads || !library)
            co_return;
        downloads->refreshDownloadedState();
        co_await library->loadDownloads();
    } catch (...) {
        // The dialog is gone; the library holder has cleared its busy state.
    }
}

DownloadsIssuesDialog::DownloadsIssuesDialog(WatchOfflineProvider* library, DownloadProvider* downloads, QWidget* parent)
    : KitDialog(parent), library_(library ? library : providers().watchOfflineRiverpod()),
      downloads_(downloads ? downloads : providers().downloadRiverpod())
{
    const MyTheme& theme = MyTheme::current();
    setDismissKey(QStringLiteral("downloadsIssuesDialog"));
    QVBoxLayout* column = dialog_parts::cardLook(this, 16, QStringLiteral("Проблемы в загрузках"));
    setMaxCardWidth(520);
    body()->setContentsMargins(8, 16, 8, 16);
    column->addSpacing(10);

    auto* content = new QWidget;
    auto* text = new QVBoxLayout(content);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(0);
    summary_ = dialog_parts::text(QString(), theme.dialogTextStyle, Qt::AlignLeft);
    summary_->setLineHeight(1.3);
    text->addWidget(summary_);
    noteGap_ = new QWidget;
    noteGap_->setFixedHeight(8);
    text->addWidget(noteGap_);
    note_ = dialog_parts::text(
        QStringLiteral("Незавершённые загрузки будут удалены. После этого эпизоды можно скачать заново."),
        theme.bodyTextStyle, Qt::AlignLeft);
    note_->setLineHeight(1.3);
    text->addWidget(note_);
    auto* scroll = new SmoothScrollArea;
    scroll->setContent(content);
    column->addWidget(scroll, 1);
    column->addSpacing(14);
    fix_ = new SoftIconButton(AppIcons::buildCircleOutline(), QStringLiteral("Исправить"), [this] { onFix(); });
    column->addWidget(fix_);

    // The dialog is the connection's context, so no notification reaches it after its destruction.
    if (library_)
        connect(library_, &WatchOfflineProvider::changed, this, &DownloadsIssuesDialog::rebuild);
    rebuild();
}

void DownloadsIssuesDialog::rebuild()
{
    const QString summary = library_ ? library_->issueSummary() : QString();
    summary_->setText(summary.isEmpty() ? QStringLiteral("Найдены проблемы.") : summary);
    bool broken = false;
    if (library_)
        for (const DownloadIssue& issue : library_->issues())
            broken = broken || issue.type == DownloadIssueType::brokenHlsFolder;
    // The gap hides together with the note, or 8 empty pixels would stay under the summary.
    note_->setVisible(broken);
    noteGap_->setVisible(broken);
    placeCard();
}

void DownloadsIssuesDialog::onFix()
{
    // The flag is not reset, so one dialog starts at most one repair, even when the button is
    // pressed again while the card closes.
    if (fixing_)
        return;
    fixing_ = true;
    // The pointers are copied out before closing, so the repair needs nothing from the dialog.
    QPointer<DownloadProvider> downloads = downloads_;
    QPointer<WatchOfflineProvider> library = library_;
    closeDialog();
    spawn(fix(library, downloads));
}

DownloadsIssuesDialog* Dialogs::downloadsIssuesDialog()
{
    return new DownloadsIssuesDialog;
}
