// A module library whose factory makes no window. Declared with the
// factory's own types: a call through a pointer of another function type
// is undefined (the sanitizer build stops on it).
class CTavCliApp;
class CTavCliMod;

extern "C" __attribute__((visibility("default"))) CTavCliMod* CppCliModule(CTavCliApp*, const char*)
{
    return nullptr;
}
