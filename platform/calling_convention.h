// How routines of this program take their arguments: on 32-bit x86 every routine removes its own
// arguments (callee pops, stdcall); elsewhere the platform's ordinary convention applies. Shared
// by the text utilities, the candidates and the harness.
#pragma once

#if defined(__i386__)
#define CALLEE_POPS __attribute__((stdcall))
#else
#define CALLEE_POPS
#endif
