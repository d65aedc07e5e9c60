#pragma once
// traverse-sheet's outputs are swapped into place with Linux's renameat2,
// which Emscripten's C library lacks. The page writes no file, so the web
// build of the command line's library needs it declared only; the binding
// defines it as unsupported.
#include <stdio.h>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
extern "C" int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                         unsigned int flags);
#endif
