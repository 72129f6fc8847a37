#pragma once

namespace velmora {

// Picks Qt Quick's renderer; call it after the QGuiApplication is made and
// before the first window. Where OpenGL is drawn by the CPU (Mesa's llvmpipe
// or softpipe: no GPU, as under Xvfb and in many virtual machines) Qt Quick's
// own software renderer is taken: it shows the first frame in less than half
// the time. QT_QUICK_BACKEND, when set, decides instead.
void chooseSceneGraphBackend();

} // namespace velmora
