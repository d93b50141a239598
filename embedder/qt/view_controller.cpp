/*
 * Loads the application library, calls its entry point with this object as the host, and places
 * the root widget it supplies in a view inside the window. loadApplication has to succeed before
 * runApplication can start anything. A visible view reports its first frame through the paint
 * event filter, a hidden one through an off-screen grab; both end in frameDrawn, which acts once,
 * emitting the signal and then running the waiting callbacks.
 */
#include "qt/view_controller.h"

#include <QEvent>
#include <QFileInfo>
#include <QLibrary>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

namespace embedder {

ViewController::ViewController(QWidget* window, BinaryMessenger& appMessenger, QObject* parent)
    : QObject(parent), window_(window), messenger_(appMessenger)
{
    auto* view = new QWidget(window);
    view->setObjectName(QStringLiteral("velmora_view"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    view->installEventFilter(this);
    view_ = view;
}

ViewController::~ViewController()
{
    // The library stays loaded: objects it created (the root widget, pending events) may outlive
    // this controller until the application object is gone.
    if (view_)
        view_->removeEventFilter(this);
}

bool ViewController::loadApplication(const QString& libraryPath, QString* error)
{
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (!QFileInfo(libraryPath).isFile())
        return fail(QStringLiteral("application library not found: %1").arg(libraryPath));
    auto library = std::make_unique<QLibrary>(libraryPath);
    if (!library->load())
        return fail(QStringLiteral("cannot load the application library %1: %2")
                        .arg(libraryPath, library->errorString()));
    auto entry = reinterpret_cast<VelmoraAppEntry>(library->resolve(VELMORA_APP_ENTRY_NAME));
    if (!entry)
        return fail(QStringLiteral("the application library %1 has no entry point %2")
                        .arg(libraryPath, QStringLiteral(VELMORA_APP_ENTRY_NAME)));
    // The members are set only after the entry point was found, so a failed attempt leaves an
    // earlier successful load in place.
    library_ = std::move(library);
    entry_ = entry;
    return true;
}

int ViewController::runApplication(const std::vector<std::string>& arguments)
{
    if (!entry_)
        return -1;
    // The pointers refer to the strings in arguments, and the closing nullptr is not counted: two
    // arguments give argc 2 and three pointers. The array lasts only for the entry call, so the
    // application must copy what it keeps.
    std::vector<const char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& a : arguments)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return entry_(this, int(arguments.size()), argv.data());
}

void ViewController::setRootWidget(QWidget* root)
{
    if (!view_ || root == root_)
        return;
    // deleteLater waits for the event loop, so a call coming from the old root's own code does not
    // destroy it while that code runs; hiding takes it out of the layout at once.
    if (root_) {
        root_->hide();
        root_->deleteLater();
    }
    root_ = root;
    if (root) {
        view_->layout()->addWidget(root);
        root->show();
    }
    if (!firstFrameDrawn_)
        forceRedraw();
}

void ViewController::addFirstFrameCallback(std::function<void()> callback)
{
    if (!callback)
        return;
    if (firstFrameDrawn_)
        QTimer::singleShot(0, this, std::move(callback));
    else
        firstFrameCallbacks_.push_back(std::move(callback));
}

void ViewController::forceRedraw()
{
    // Requests made before the timer fires share one frame.
    if (redrawScheduled_ || !view_)
        return;
    redrawScheduled_ = true;
    QTimer::singleShot(0, this, [this] { renderFrame(); });
}

void ViewController::renderFrame()
{
    // Cleared before drawing, so a request made during the drawing schedules another frame.
    redrawScheduled_ = false;
    if (!view_)
        return;
    if (view_->isVisible()) {
        view_->update(); // the real paint reports the frame
        return;
    }
    // A hidden view draws off screen: the root widget's paint code runs for this frame.
    const QPixmap frame = view_->grab();
    // A null pixmap, as from a view of zero size, does not count as a frame, and the callbacks
    // keep waiting.
    if (!frame.isNull())
        frameDrawn();
}

bool ViewController::eventFilter(QObject* watched, QEvent* event)
{
    // A grab also sends paint events, but the view is not visible then, so they are not reported
    // here. Several paints may queue several reports; frameDrawn ignores the later ones.
    if (watched == view_ && event->type() == QEvent::Paint && view_->isVisible() &&
        !firstFrameDrawn_) {
        // Report after this paint has finished.
        QTimer::singleShot(0, this, [this] { frameDrawn(); });
    }
    return QObject::eventFilter(watched, event);
}

void ViewController::frameDrawn()
{
    if (firstFrameDrawn_)
        return;
    // Set before the signal and the callbacks: a callback added by one of them then goes to the
    // timer instead of a list that is no longer run, and a nested call returns at once.
    firstFrameDrawn_ = true;
    emit firstFrameDrawn();
    auto callbacks = std::move(firstFrameCallbacks_);
    firstFrameCallbacks_.clear();
    for (auto& cb : callbacks)
        cb();
}

} // namespace embedder
