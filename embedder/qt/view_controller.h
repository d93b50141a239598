#pragma once
// The Qt view controller: loads the application library, hands it the EngineHost, hosts the
// application's root widget in a view that fills the runner's window, and reports the first
// frame the view has drawn.
//
// The window stays hidden until that frame: forceRedraw() (and setRootWidget) schedule one
// off-screen render of the view with its content on the next event-loop turn; when it has been
// painted, firstFrameDrawn() is emitted once and the first-frame callbacks run.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qt/engine_host.h"

class QLibrary;

namespace embedder {

class ViewController : public QObject, public EngineHost {
    Q_OBJECT
public:
    // `appMessenger` is the application's end of the runner's messenger pair; `window` is the
    // runner's top-level window (the view is created as its child but not placed: the runner
    // places view() where it wants, normally filling the client area).
    ViewController(QWidget* window, BinaryMessenger& appMessenger, QObject* parent = nullptr);
    ~ViewController() override;

    // The native view that hosts the application's root widget.
    QWidget* view() const { return view_; }

    // Loads the application library at `libraryPath` and resolves its entry point. False with a
    // readable `error` when the file is missing, is not a loadable library or lacks the entry.
    bool loadApplication(const QString& libraryPath, QString* error);
    // Calls the entry point with `arguments` (UTF-8); returns its result, or -1 when no library
    // was loaded.
    int runApplication(const std::vector<std::string>& arguments);

    // Makes the view produce a frame even when the application has asked for none.
    void forceRedraw();
    bool hasDrawnFirstFrame() const { return firstFrameDrawn_; }

    // EngineHost
    BinaryMessenger& messenger() override { return messenger_; }
    void setRootWidget(QWidget* root) override;
    QWidget* topLevelWindow() override { return window_; }
    void addFirstFrameCallback(std::function<void()> callback) override;

signals:
    void firstFrameDrawn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void renderFrame();
    void frameDrawn();

    QPointer<QWidget> window_;
    BinaryMessenger& messenger_;
    QPointer<QWidget> view_;
    QPointer<QWidget> root_;
    std::unique_ptr<QLibrary> library_;
    VelmoraAppEntry entry_ = nullptr;
    bool redrawScheduled_ = false;
    bool firstFrameDrawn_ = false;
    std::vector<std::function<void()>> firstFrameCallbacks_;
};

} // namespace embedder
