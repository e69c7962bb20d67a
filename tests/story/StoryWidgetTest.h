#pragma once

#include <QColor>
#include <QImage>

class QWidget;

namespace StoryWidgetTest {
// Registers the program's fonts and application style sheet, as the program does at start.
bool LoadProgramLook();
// The widget rendered into an image (device pixel ratio 1).
QImage Grab(QWidget* widget);
// Largest difference of one colour channel between two images of the same size, or 256 when
// their sizes differ.
int LargestDifference(const QImage& actual, const QImage& expected);
} // namespace StoryWidgetTest
