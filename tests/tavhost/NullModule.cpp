// A module library whose factory makes no window.
extern "C" __attribute__((visibility("default"))) void* CppCliModule(void*, const char*)
{
    return nullptr;
}
