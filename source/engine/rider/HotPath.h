#pragma once

// What every block runs is marked hot: the compiler puts it in one part of the library, so that a
// block that follows other plug-ins' work brings in a few pages of code, not one per function.
#if defined(__GNUC__)
    #define TOLVANE_HOT __attribute__ ((hot))
#else
    #define TOLVANE_HOT
#endif
