#include "views/shell/scene_graph_backend.h"

#include <QByteArray>
#include <QFileInfo>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

namespace velmora {

namespace {

// Without a DRM device or the NVIDIA driver's device no GPU can draw, and
// the probe below (which loads the whole OpenGL driver) is not needed.
bool noGpuDevice() {
    return !QFileInfo::exists(QStringLiteral("/dev/dri")) &&
           !QFileInfo::exists(QStringLiteral("/dev/nvidiactl"));
}

bool openGlIsSoftware() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return false;
    const auto* renderer =
        reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QByteArray name(renderer ? renderer : "");
    context.doneCurrent();
    return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("SWR");
}

} // namespace

void chooseSceneGraphBackend() {
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && (noGpuDevice() || openGlIsSoftware()))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace velmora
