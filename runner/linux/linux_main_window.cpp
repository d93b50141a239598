/*
 * Implements the window operations that the core asks for through WindowPlatform, using Qt calls
 * and the MPRIS service. Create() must succeed before RunApplication(): it builds the view, opens
 * the channels and leaves the window hidden until the first frame. Full screen and mini player
 * share one pattern, in which a Save call records flags, state and geometry, an Enter call derives
 * new flags from that record, and a Restore call puts it back. Timer ticks, F11 and the media key
 * travel the other way, into the core.
 */
#include "linux/linux_main_window.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "core/plugin_registrant.h"
#include "linux/desktop_color_scheme.h"
#include "linux/mpris_service.h"

namespace runner {

LinuxMainWindow::LinuxMainWindow(embedder::InProcessMessengerPair& messengers)
    : messengers_(messengers), core_(*this)
{
    gestureTimer_.setTimerType(Qt::PreciseTimer);
    gestureTimer_.setInterval(kMiniPlayerTimerPeriodMs);
    connect(&gestureTimer_, &QTimer::timeout, this, [this] { core_.OnGestureTimer(); });
    mpris_ = new MprisService([this] { core_.OnMediaPlayPause(); }, this);
    colorScheme_ = new DesktopColorScheme(this);
    // This handler and ApplyTitleBarColors() write the same field, so the later of the two
    // decides.
    connect(colorScheme_, &DesktopColorScheme::schemeChanged, this,
            [this](DesktopColorScheme::Scheme scheme) {
                darkTitleBar_ = scheme == DesktopColorScheme::Scheme::Dark;
            });
}

LinuxMainWindow::~LinuxMainWindow()
{
    // The filter goes first, so no key event reaches the core during teardown. qApp is null once
    // the application object is gone.
    if (qApp)
        qApp->removeEventFilter(this);
    // created_ is cleared only after this call, so following a successful Create() HasWindow()
    // still answers true while the core shuts down.
    core_.OnDestroy();
    created_ = false;
    // The application's widgets go before the controller that hosts them.
    if (controller_ && controller_->view())
        delete controller_->view();
    controller_.reset();
}

bool LinuxMainWindow::Create(const QString& title, QPoint origin, QSize size,
                             const Project& project, QString* error)
{
    project_ = project;
    setWindowTitle(title);
    // Qt works in device-independent pixels: the logical origin and size are scaled by Qt for
    // the screen. The origin is the frame's, the size the client area's.
    move(origin);
    resize(size);

    controller_ = std::make_unique<embedder::ViewController>(this, messengers_.appEnd());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(controller_->view());
    if (!project_.libraryPath.isEmpty() &&
        !controller_->loadApplication(project_.libraryPath, error)) {
        // Without a controller, RunApplication() returns -1, and created_ is still false, so
        // HasWindow() reports no window.
        controller_.reset();
        return false;
    }
    // Set before the channels open, so HasWindow() is already true for the first request that
    // comes through them.
    created_ = true;

    plugins_ = std::make_unique<embedder::PluginRegistry>(messengers_.runnerEnd());
    RegisterPlugins(*plugins_);
    core_.OpenChannels(messengers_.runnerEnd());
    qApp->installEventFilter(this);

    // Shown only once the view has drawn its first frame.
    connect(controller_.get(), &embedder::ViewController::firstFrameDrawn, this,
            [this] { show(); });
    // The connection above must exist before this call, or a frame drawn at once would go
    // unnoticed and the window would stay hidden.
    controller_->forceRedraw();
    colorScheme_->start();
    return true;
}

int LinuxMainWindow::RunApplication()
{
    if (!controller_)
        return -1;
    return controller_->runApplication(project_.arguments);
}

// Installed on the application, so it sees events for every object and must pick out widgets whose
// top-level window is this one. Qt sends ShortcutOverride ahead of KeyPress for the same key: both
// are swallowed, but only KeyPress toggles, which gives one toggle per key-down.
bool LinuxMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (key->key() == Qt::Key_F11 && widget && widget->window() == this) {
            // Every F11 key-down (auto-repeat included) asks the application to toggle; the
            // application's own key handling never sees it.
            if (event->type() == QEvent::KeyPress)
                core_.OnToggleFullscreenKey();
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Reporting 96 makes dpiScale() return 1.0 and keeps the mini player's margin at 24, so nothing is
// scaled a second time on top of Qt.
unsigned LinuxMainWindow::WindowDpi() const
{
    // Geometry here is in Qt's device-independent pixels, which Qt scales for the screen.
    return kLogicalDpi;
}

LinuxMainWindow::SavedState LinuxMainWindow::SaveState() const
{
    SavedState s;
    s.flags = windowFlags();
    s.states = windowState();
    // For a maximized or full-screen window, geometry() would be the enlarged rectangle;
    // normalGeometry() is the one to return to afterwards.
    s.geometry = (s.states & (Qt::WindowMaximized | Qt::WindowFullScreen)) ? normalGeometry()
                                                                            : geometry();
    return s;
}

// The order matters. Changing the flags hides a visible window, so visibility is read first and
// show() comes last. The geometry is applied in the normal state, and maximized or full screen is
// set again after it, so the window keeps its normal size for when the user leaves that state.
void LinuxMainWindow::RestoreState(const SavedState& s)
{
    const bool visible = isVisible();
    setWindowFlags(s.flags);
    setWindowState(s.states & ~(Qt::WindowFullScreen | Qt::WindowMaximized));
    setGeometry(s.geometry);
    if (s.states & (Qt::WindowFullScreen | Qt::WindowMaximized))
        setWindowState(s.states);
    if (visible)
        show();
}

void LinuxMainWindow::SaveFullscreenState()
{
    fullscreenSaved_ = SaveState();
}

// Needs SaveFullscreenState() first, since the new flags are the saved ones plus frameless. A
// window that was hidden stays hidden.
void LinuxMainWindow::EnterFullscreen()
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect monitor = s ? s->geometry() : geometry();
    const bool visible = isVisible();
    setWindowFlags(fullscreenSaved_.flags | Qt::FramelessWindowHint);
    setGeometry(monitor);
    // Also ask the window manager for its full-screen state, so that panels stay below.
    setWindowState(Qt::WindowFullScreen);
    if (visible) {
        show();
        raise();
    }
}

void LinuxMainWindow::RestoreFullscreenState()
{
    RestoreState(fullscreenSaved_);
}

void LinuxMainWindow::SaveMiniPlayerState()
{
    miniPlayerSaved_ = SaveState();
}

// Available geometry leaves out areas reserved by panels and docks, so the mini player does not
// land beneath them. Without a screen, a 1280 x 720 area at the origin stands in.
Rect LinuxMainWindow::WorkArea() const
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect r = s ? s->availableGeometry() : QRect(0, 0, 1280, 720);
    return Rect::fromXYWH(r.x(), r.y(), r.width(), r.height());
}

// Needs SaveMiniPlayerState() first. Clearing the window state lets the rectangle take effect on a
// window that was maximized or full screen, and show() is needed because setting flags hides the
// window.
void LinuxMainWindow::EnterMiniPlayer(const Rect& rect)
{
    setWindowFlags(miniPlayerSaved_.flags | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowState(Qt::WindowNoState);
    setGeometry(rect.left, rect.top, rect.width(), rect.height());
    show();
    raise();
}

void LinuxMainWindow::RestoreMiniPlayerState()
{
    RestoreState(miniPlayerSaved_);
}

void LinuxMainWindow::StartGestureTimer()
{
    gestureTimer_.start();
}

void LinuxMainWindow::StopGestureTimer()
{
    gestureTimer_.stop();
}

bool LinuxMainWindow::IsLeftButtonDown() const
{
    return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}

std::optional<Point> LinuxMainWindow::CursorPosition() const
{
    const QPoint p = QCursor::pos(screen());
    return Point{p.x(), p.y()};
}

// Includes the frame, as the position given to move() does. SetWindowRectTopmost() sets the area
// without the frame; the two agree while the window is frameless, as in the mini player.
std::optional<Rect> LinuxMainWindow::WindowRect() const
{
    const QRect r = frameGeometry();
    if (!r.isValid())
        return std::nullopt;
    return Rect::fromXYWH(r.x(), r.y(), r.width(), r.height());
}

// Staying on top comes from the flag set in EnterMiniPlayer(), so only the position changes here.
void LinuxMainWindow::MoveWindowTopmost(Point position)
{
    move(position.x, position.y);
}

void LinuxMainWindow::SetWindowRectTopmost(const Rect& rect)
{
    setGeometry(rect.left, rect.top, rect.width(), rect.height());
}

// Qt keeps override cursors on a stack: each hide pushes one and each show pops one, so callers
// must pair them. Two hides and one show leave the cursor blank.
void LinuxMainWindow::ShowCursor(bool show)
{
    if (show)
        QGuiApplication::restoreOverrideCursor();
    else
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
}

bool LinuxMainWindow::RegisterMediaKey()
{
    return mpris_->registerService();
}

void LinuxMainWindow::UnregisterMediaKey()
{
    mpris_->unregisterService();
}

void LinuxMainWindow::ApplyTitleBarColors(const TitleBarColors& colors)
{
    titleBarColors_ = colors;
    darkTitleBar_ = !colors.isLight;
}

} // namespace runner
