// A shared library that is not a plug-in: it has no entry function.
extern "C" __attribute__((visibility("default"))) int VelkinTestNotAPlugin() { return 7; }
