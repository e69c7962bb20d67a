#pragma once

class QWidget;

// Shift+Tab pressed and released through the X server into the widget's window: Qt's X11
// layer translates it as it does a real key (keycode and modifier state), unlike a key event
// made inside the process. False without an X display.
bool SendX11ShiftTab(QWidget* widget);
