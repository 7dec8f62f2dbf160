// The fonts of the referee's windows where the fonts they were designed with
// are not installed: which installed family stands in for each design family,
// and the application's default font.
#pragma once

// Call once, right after the QApplication exists and the design font file
// has been tried. Families that are installed keep being used as they are;
// a substitute only takes the place of a missing one.
void setupApplicationFonts();
