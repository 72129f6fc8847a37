#pragma once

namespace velmora {

// Picks Qt Quick's renderer; call it after the QGuiApplication is made and
// before the first window. OpenGL wherever a context starts, drawn by a GPU
// or by the CPU (Mesa's llvmpipe); Qt Quick's own software renderer only
// where none does, since it draws the controls' popups without their
// backgrounds. On llvmpipe the software renderer would show the first frame
// sooner; popups that can be read come first. QT_QUICK_BACKEND or
// QSG_RHI_BACKEND, when set, decides instead.
void chooseSceneGraphBackend();

} // namespace velmora
