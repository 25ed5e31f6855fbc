// A library the loading tests load at run time; its one entry tells them they reached it.
#ifdef _WIN32
#define TARVO_EXPORT extern "C" __declspec(dllexport)
#else
#define TARVO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

TARVO_EXPORT int TarvoTestEntry() {
  return 4217;
}
