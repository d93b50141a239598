#include "utils/gl_share_context.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

// The toolkit's process-wide share context (exported by Qt GUI; declared in its private headers,
// which this build does not use). Every GL context the toolkit makes for widgets, the web engine
// included, shares with it once it is set.
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace gl_share_context_detail {
void release()
{
    QOpenGLContext* context = qt_gl_global_share_context();
    qt_gl_set_global_share_context(nullptr);
    delete context;
}
} // namespace gl_share_context_detail

bool GlShareContext::ensure()
{
    if (qt_gl_global_share_context())
        return true;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create()) {
        delete context;
        return false;
    }
    qt_gl_set_global_share_context(context);
    // What the toolkit would have done at start: widgets with GL content keep their contexts when
    // they move to another window (full screen) only under this attribute.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // It lives until the application object goes, after every window and context sharing with it.
    qAddPostRoutine(gl_share_context_detail::release);
    return true;
}
