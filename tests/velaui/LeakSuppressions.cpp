// fontconfig keeps its configuration, font sets and pattern caches for the life of the process
// and never frees them; LeakSanitizer would report them at exit. Only allocations made inside
// fontconfig itself are let go: a cairo surface or Pango layout of ours that is never freed is
// still reported (LeakProbe.cpp beside this file shows it).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
