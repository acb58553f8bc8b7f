#pragma once

#include <QColor>

class QApplication;
class QStyle;

namespace forge {

// Colours of the page bars and of a field that holds a wrong value.
inline constexpr QColor kTeal{0, 128, 128};
inline constexpr QColor kGrey{128, 128, 128};
inline constexpr QColor kAlarmRed{255, 0, 0};

// The family and pixel size of the window font. Every page is laid out in
// pixels for characters 11 px high on 13 px lines.
inline constexpr const char *kWindowFontFamily = "Liberation Sans";
inline constexpr int kWindowFontPixelSize = 11;

// Width of a vertical scroll bar (height of a horizontal one).
inline constexpr int kScrollBarExtent = 16;

// The style the application's look is built on.
QStyle *underlyingStyle(QStyle *style);

// Starts reading the system's font configuration on a thread of its own,
// before the application object is made, so that the window's first use of
// a font does not wait for it; applyAppStyle waits for the thread. Nothing
// where fontconfig does not configure the fonts.
void prepareFonts();

// Gives the application the same look on every platform: the Fusion style with
// its own palette and 16 px scroll bars, and the window font (Liberation Sans at 11 px, or the
// default sans-serif face at 11 px when Liberation Sans is not installed).
void applyAppStyle(QApplication &app);

} // namespace forge
