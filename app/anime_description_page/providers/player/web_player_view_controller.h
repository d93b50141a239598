#pragma once
// What the video player state asks of the in-app web view that shows the Kodik web player. The
// web player view implements it and hands itself to the state (`webViewController`) while it
// exists, clearing it before it goes away.
#include <QCoroTask>
#include <QString>
#include <QUrl>

class WebPlayerViewController {
public:
    virtual ~WebPlayerViewController() = default;
    // Loads `url`; completes when the load request was accepted.
    virtual QCoro::Task<void> load(QUrl url) = 0;
    // Runs `script` in the page; completes when it has run.
    virtual QCoro::Task<void> runScript(QString script) = 0;
    virtual QCoro::Task<void> reload() = 0;
};
