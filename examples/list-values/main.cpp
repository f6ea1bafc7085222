// list-values ROOT: the values and sub-keys of the key at ROOT (a root path such as
// hkcu\Software\Example), one name a line, through the WIN32_REG module.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tessel/client/registry_object.h"
#include "tessel/host.h"

namespace {

// The name at `index`: a size query, then the name.
std::string NameAt(const tessel::RegistryObject& registry, uint32_t index, bool value) {
    uint32_t size = 0;
    tessel::Status status = value ? registry.GetValueNameByIndex(&size, nullptr, index, nullptr, 0)
                                  : registry.GetKeyNameByIndex(&size, nullptr, index, nullptr, 0);
    if (status < 0 || size == 0) {
        return "?";
    }
    std::vector<char> name(size);
    status = value ? registry.GetValueNameByIndex(nullptr, nullptr, index, name.data(), size)
                   : registry.GetKeyNameByIndex(nullptr, nullptr, index, name.data(), size);
    return status < 0 ? "?" : std::string(name.data());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: list-values ROOT\n");
        return 2;
    }
    tessel::Host host;
    if (host.Load(tessel::Host::ModuleDirectory() / "WIN32_REG.dll") < 0) {
        std::fprintf(stderr, "list-values: cannot load WIN32_REG.dll\n");
        return 3;
    }
    auto [created, registry] = tessel::RegistryObject::Create(host);
    if (created < 0 || registry.SetRootPoint(argv[1]) < 0 || registry.Ready() < 0) {
        std::fprintf(stderr, "list-values: cannot open %s\n", argv[1]);
        return 1;
    }
    uint32_t values = 0;
    uint32_t keys = 0;
    if (registry.GetValueCount(&values, nullptr) < 0 || registry.GetKeyCount(&keys, nullptr) < 0) {
        std::fprintf(stderr, "list-values: cannot count the entries of %s\n", argv[1]);
        return 3;
    }
    for (uint32_t i = 0; i < values; ++i) {
        std::printf("value %s\n", NameAt(registry, i, true).c_str());
    }
    for (uint32_t i = 0; i < keys; ++i) {
        std::printf("key %s\n", NameAt(registry, i, false).c_str());
    }
    return 0;
}
