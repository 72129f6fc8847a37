#include "views/shell/scene_graph_backend.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickWindow>

namespace velmora {

namespace {

// Whether an OpenGL context can be made and made current here. Mesa's
// llvmpipe (no GPU, as under Xvfb and in many virtual machines) counts: it
// draws the controls' popups whole, which Qt Quick's software renderer does
// not (a Material Dialog or Menu comes out without its background).
bool openGlStarts() {
    QOffscreenSurface surface;
    surface.create();
    if (!surface.isValid())
        return false;
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return false;
    context.doneCurrent();
    return true;
}

} // namespace

void chooseSceneGraphBackend() {
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ||
        !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        return;
    QQuickWindow::setGraphicsApi(openGlStarts() ? QSGRendererInterface::OpenGL
                                                : QSGRendererInterface::Software);
}

} // namespace velmora
