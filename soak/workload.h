// The soak's mix of calls: a few Registry objects over a small tree of the soak's own below
// HKEY_CURRENT_USER\Software\win32_reg_tests\soak, and one call after another picked at random
// from every kind the interface has. The tree stays bounded: a fixed set of key names two
// levels deep, a fixed set of value names, and values with generated names only in a key that
// is cleaned once it holds a few.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tessel/client/client_key.h"
#include "tessel/client/registry_object.h"
#include "tessel/host.h"

namespace win32_reg::soak {

// The soak's root below HKEY_CURRENT_USER; removed before and after a run.
extern const wchar_t* const SOAK_ROOT;
bool RemoveSoakTree();

// How often one kind of call was made and failed.
struct CallTally {
    const char* name;
    uint64_t calls = 0;
    uint64_t failures = 0;
};

class Workload {
  public:
    // The objects are made by Start.
    Workload(tessel::Host& host, uint32_t seed);
    ~Workload();
    Workload(const Workload&) = delete;
    Workload& operator=(const Workload&) = delete;

    // Makes the objects ready: nullopt when every one is, else what failed.
    std::optional<std::string> Start();
    // One operation of the mix, picked at random; the module calls it made (1 to 7).
    uint32_t Step();
    // Closes every key the workload holds and puts the roaming object back on its first
    // root, so that each sample finds the same keys open; the module calls it made.
    uint32_t Settle();
    // Closes the keys and the objects; what the module holds afterwards is its own.
    void Stop();

    const std::vector<CallTally>& Tallies() const { return tallies_; }

  private:
    // One kind of operation: its name, its share of the mix in thousandths, its member.
    struct Operation {
        const char* name;
        uint32_t weight;
        uint32_t (Workload::*run)();
    };
    static const std::vector<Operation>& Operations();

    struct PoolKey {
        const tessel::RegistryObject* owner;
        tessel::ClientKey key;
        int depth;  // 1: a key below the tree's top, 2: one below that
    };
    struct Target {
        const tessel::RegistryObject* object;
        HKEY key;  // null: the object's root key
    };

    // The kinds of operations, each a member making its calls.
    uint32_t Open();
    uint32_t OpenByIndex();
    uint32_t Close();
    uint32_t Write();
    uint32_t WriteByIndex();
    uint32_t Read();
    uint32_t ReadByIndex();
    uint32_t ValueName();
    uint32_t KeyNameByIndex();
    uint32_t KeyName();
    uint32_t Counts();
    uint32_t RemoveValue();
    uint32_t RemoveKey();
    uint32_t CleanScratch();
    uint32_t Copy();
    uint32_t ChangeRoot();
    uint32_t Lifecycle();
    uint32_t Properties();

    // Counts one call of the tally `kind` with its status.
    void Note(size_t kind, tessel::Status status);
    size_t Pick(size_t count);
    bool Chance(uint32_t percent);
    const std::string& TopName();
    const std::string& SubName();
    const std::string& ValueNameText();
    // A key of the pool or null, and the object that serves it: a writing object when
    // `writing`.
    Target PickTarget(bool writing);
    // Makes room in the pool by closing its oldest key; the calls made.
    uint32_t MakeRoom();

    tessel::Host& host_;
    std::mt19937 random_;
    std::discrete_distribution<size_t> pick_;
    std::vector<CallTally> tallies_;

    // Names and text in the process's ANSI code page.
    std::vector<std::string> topNames_;
    std::vector<std::string> subNames_;
    std::vector<std::string> valueNames_;
    std::vector<std::string> texts_;
    std::vector<std::u16string> wideTexts_;

    tessel::RegistryObject writer_;   // writable, on the tree
    tessel::RegistryObject reader_;   // read-only, on the tree
    tessel::RegistryObject copies_;   // writable, the copies' destination
    tessel::RegistryObject scratch_;  // writable, values with generated names, cleaned
    tessel::RegistryObject roaming_;  // writable, its root changed again and again
    int roamingDepth_ = 1;            // where the roaming object's root is
    std::vector<PoolKey> pool_;
    std::vector<uint8_t> buffer_;
};

}  // namespace win32_reg::soak
