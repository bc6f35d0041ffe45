#pragma once
// The viewport's cursors: the pictures compiled into the program, the pictures in use (handed to the
// renderer), the stack of cursor names whose top is shown, and the user's cursor size. GUI thread only.
#include <QPixmap>

#include <deque>
#include <map>
#include <string>

namespace TAVO::Central {

// Cursor name -> picture in use, at the current size.
std::map<std::string, QPixmap>& GlobalCursorPixmaps();
// Cursor name -> picture as loaded from the resources.
std::map<std::string, QPixmap>& GlobalScaledCursorPixmaps();
// Back = the cursor shown.
std::deque<std::string>& GlobalCursorStack();
double& CursorSize();
// The screen width the cursors are sized for (SetScreenWH), 0 until the window reports it.
double& ScreenWidthInDevicePixels();
// Every shown picture rescaled from its loaded copy for the screen width and the cursor size.
void RescaleCursors();

// Loads the twelve cursor pictures, keeps the loaded copies and hands the table to the renderer.
void BuildCursorTables();
// Empties the stack and pushes "Pointer" without touching the override cursor.
void PushInitialCursor();

} // namespace TAVO::Central
