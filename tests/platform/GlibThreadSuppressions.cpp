// GLib synchronises its own threads (the D-Bus worker, main contexts) with futexes that
// ThreadSanitizer does not see, and the library is not instrumented, so memory it hands from
// one of its threads to another shows up as a race inside GLib. Only the allocations and
// copies GLib itself makes are let go: our code's accesses, also inside callbacks that GLib
// dispatches, are still checked (the tray's data crosses threads under our own mutex).
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libglib-2.0.so.0\n"
         "called_from_lib:libgio-2.0.so.0\n"
         "called_from_lib:libgobject-2.0.so.0\n";
}
