// The standalone host's display services, one object per concern, each in its own file.
#pragma once

#include "core/host.h"

namespace vek::standalone {

// Screens, the graphics configuration and the HSV colour services.
ScreenServices &screens();
ColorServices &colors();
// Views and windows.
ViewServices &views();
DialogServices &dialogs();
DesignFileServices &designFile();

// Back to the state the library was loaded with (each file resets its own part).
void resetScreens();
void resetViews();
void resetDialogs();
void resetDesignFile();

}  // namespace vek::standalone
