#include "bench/call_counter.h"

#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/trace_mark.h"
#include "support/import_patch.h"
#include "support/interposer.h"

namespace win32_reg::bench {
namespace {

// Calls that went through a counting stand-in of the program's own imports.
uint64_t directCalls = 0;

// x64 has one calling convention, so a plain function pointer type matches every WINAPI one.
static_assert(sizeof(void*) == 8);

template <int Id, class Fn>
struct Counted;

template <int Id, class R, class... A>
struct Counted<Id, R (*)(A...)> {
    static inline R (*original)(A...) = nullptr;
    static R Call(A... args) {
        ++directCalls;
        return original(args...);
    }
    static void SetOriginal(void* address) { original = reinterpret_cast<R (*)(A...)>(address); }
};

struct StandIn {
    const char* name;
    const void* call;
    void (*setOriginal)(void* address);
};

// `function` serves only to give the stand-in its signature.
template <int Id, class Fn>
StandIn MakeStandIn(const char* name, Fn /*function*/) {
    using C = Counted<Id, Fn>;
    return {name, reinterpret_cast<const void*>(&C::Call), &C::SetOriginal};
}

const std::vector<StandIn>& StandIns() {
    static const std::vector<StandIn> standIns = {
        MakeStandIn<0>("RegOpenKeyExA", &RegOpenKeyExA),
        MakeStandIn<1>("RegCreateKeyExA", &RegCreateKeyExA),
        MakeStandIn<2>("RegCloseKey", &RegCloseKey),
        MakeStandIn<3>("RegQueryInfoKeyA", &RegQueryInfoKeyA),
        MakeStandIn<4>("RegEnumKeyExA", &RegEnumKeyExA),
        MakeStandIn<5>("RegEnumValueA", &RegEnumValueA),
        MakeStandIn<6>("RegQueryValueExA", &RegQueryValueExA),
        MakeStandIn<7>("RegQueryValueExW", &RegQueryValueExW),
        MakeStandIn<8>("RegSetValueExA", &RegSetValueExA),
        MakeStandIn<9>("RegSetValueExW", &RegSetValueExW),
        MakeStandIn<10>("RegDeleteKeyA", &RegDeleteKeyA),
        MakeStandIn<11>("RegDeleteValueA", &RegDeleteValueA),
        MakeStandIn<12>("RegDeleteTreeA", &RegDeleteTreeA),
        MakeStandIn<13>("RegCopyTreeA", &RegCopyTreeA),
    };
    return standIns;
}

// The program's own registry imports through the counting stand-ins, for the life of the
// object. Every function of the list that the program imports is redirected.
class DirectCounter {
  public:
    DirectCounter() {
        HMODULE program = GetModuleHandleW(nullptr);
        for (const StandIn& standIn : StandIns()) {
            test::ImportPatch patch(program, standIn.name, standIn.call, "advapi32");
            if (patch.ok()) {
                standIn.setOriginal(patch.original());
                patches_.push_back(std::move(patch));
            }
        }
        directCalls = 0;
    }
    ~DirectCounter() {
        while (!patches_.empty()) {
            patches_.pop_back();
        }
    }
    DirectCounter(const DirectCounter&) = delete;
    DirectCounter& operator=(const DirectCounter&) = delete;

    uint64_t Calls() const { return directCalls; }

  private:
    std::vector<test::ImportPatch> patches_;
};

uint64_t ModuleRegistryCalls(const test::Interposer& interposer) {
    uint64_t calls = 0;
    // Every registry function the module imports, in both forms, and the ones it looks up.
    for (std::string_view function : test::Interposer::RegistryFunctions()) {
        calls += interposer.Calls(function);
    }
    return calls;
}

// The registry calls of one sample's operations, with the counting in place around them
// only; a negative number when a step failed.
double CountedSample(const Case& c, Side side, HMODULE module) {
    if (c.prepare && !c.prepare(side)) {
        return -1;
    }
    uint64_t calls = 0;
    if (side == Side::Module) {
        test::Interposer interposer(module);
        TraceMark mark(c, side);
        if (!RunOperations(c, side)) {
            return -1;
        }
        mark.End();
        calls = ModuleRegistryCalls(interposer);
    } else {
        DirectCounter counter;
        TraceMark mark(c, side);
        if (!RunOperations(c, side)) {
            return -1;
        }
        mark.End();
        calls = counter.Calls();
    }
    if (c.finish && !c.finish(side)) {
        return -1;
    }
    // Every operation of either form makes a registry call: none counted means the
    // counting missed them.
    if (calls == 0) {
        std::fprintf(stderr, "bench: %s %s: no registry call of the %s form was counted\n",
                     c.operation.c_str(), c.size.c_str(), SideName(side));
        return -1;
    }
    return static_cast<double>(calls) / c.repetitions;
}

}  // namespace

CallCounts CountCalls(const Case& c, HMODULE module) {
    CallCounts counts;
    counts.module = CountedSample(c, Side::Module, module);
    counts.direct = counts.module < 0 ? -1 : CountedSample(c, Side::Direct, module);
    if (counts.direct < 0) {
        std::fprintf(stderr, "bench: %s %s: counting the calls failed\n", c.operation.c_str(),
                     c.size.c_str());
        return counts;
    }
    counts.ok = true;
    return counts;
}

}  // namespace win32_reg::bench
