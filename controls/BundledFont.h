#pragma once

namespace forge {

// Makes the window font (kWindowFontFamily, controls/AppStyle.h) available to
// the application: when the system has no such family, adds the regular and
// bold faces built into the program (Windows builds carry them; elsewhere the
// system's fonts are used). Call it after the application object exists.
// Returns whether the family is available.
bool provideWindowFont();

} // namespace forge
