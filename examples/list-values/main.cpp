// list-values ROOT: the values and sub-keys of the key at ROOT (a root path such as
// hkcu\Software\Example), one a line, through the WIN32_REG module:
//     value Count dword 7
//     value Greeting text Grüße
//     key Sub
// Exit code 1 when the key does not exist, 3 on any other failure.
#include <cstdint>
#include <cstdio>
#include <string>

#include "registry/interface.h"
#include "tessel/host.h"
#include "tessel/reg.h"

namespace {

namespace vt = win32_reg::value_type;

int Fail(const char* what, const tessel::reg::Error& error) {
    std::fprintf(stderr, "list-values: %s: %s\n", what, error.Message().c_str());
    return error.status == win32_reg::ERR_KEY_NOT_FOUND ? 1 : 3;
}

// The value's data as a number, a text or its size.
std::string Shown(const tessel::reg::Key& key, const std::string& name) {
    auto value = key.Read(name);
    if (!value) {
        return "(" + value.error().Message() + ")";
    }
    switch (value->typeId) {
        case vt::U32:
            return "dword " + std::to_string(key.ReadU32(name).value_or(0));
        case vt::U64:
            return "qword " + std::to_string(key.ReadU64(name).value_or(0));
        case vt::AnsiText:
            return "text " + key.ReadString(name).value_or("?");
        case vt::Bytes:
            return "binary, " + std::to_string(value->size) + " bytes";
        default:
            return "other, " + std::to_string(value->size) + " bytes";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: list-values ROOT\n");
        return 2;
    }
    tessel::Host host;
    if (auto loaded = tessel::reg::LoadModule(host); !loaded) {
        return Fail("WIN32_REG.dll", loaded.error());
    }
    // Read-only (the default); the default value may be read as any type.
    auto registry = tessel::reg::Registry::Open(host, argv[1], {.emptyNameAnyType = true});
    if (!registry) {
        return Fail(argv[1], registry.error());
    }
    const tessel::reg::Key& root = registry->Root();

    tessel::reg::NameRange values = root.ValueNames();
    for (const std::string& name : values) {
        std::printf("value %s %s\n", name.empty() ? "(default)" : name.c_str(),
                    Shown(root, name).c_str());
    }
    if (values.error()) {
        return Fail("values", *values.error());
    }
    tessel::reg::NameRange keys = root.SubKeyNames();
    for (const std::string& name : keys) {
        std::printf("key %s\n", name.c_str());
    }
    if (keys.error()) {
        return Fail("sub-keys", *keys.error());
    }
    return 0;
}
