// fontconfig keeps its configuration and caches for the life of the process;
// the leak checker is told they are not leaks of the target's.
#pragma once

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
