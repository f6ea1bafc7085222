// The end of a run: the objects closed, the tree and the accounts checked.
#include "model/execution.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>

#include "frame/status.h"
#include "model/oracle.h"
#include "registry/interface.h"
#include "support/module_fixture.h"
#include "support/read_values.h"
#include "support/registry_shield.h"
#include "support/scratch_key.h"
#include "support/registry_tree.h"
#include "support/wide_names.h"
#include "tessel/client/buffer_object.h"
#include "tessel/client/registry_object.h"
#include "tessel/status_name.h"

namespace win32_reg::test::model {

void Execution::Finish() {
    for (ObjectState& object : objects_) {
        for (int slot = 0; slot < SLOTS; ++slot) {
            if (object.registry && slot != object.pinned) {
                CloseSlot(object, slot);
            }
        }
        if (object.registry) {
            ExpectStatus(object.registry.Close(), 0, "closing the object");
        }
        // A key that SetRootKey adopted stays the caller's: closed here, past the module.
        if (object.pinned >= 0) {
            const HKEY key = object.slots[object.pinned].key;
            interposer_.Release(key);
            RegCloseKey(key);
            object.slots[object.pinned] = Slot{};
            object.pinned = -1;
        }
    }
}

void Execution::CheckTree() {
    if (emptyTokenName_ && KeyExistsW(HKEY_USERS, L"Software")) {
        Fail("a key was made below HKEY_USERS for a token that names no user");
    }
    const Tree actual = Snapshot(top_);
    const ::testing::AssertionResult same = SameTree(model_.ToTree(), actual);
    if (!same) {
        Fail(std::string("the registry differs from the model: ") + same.message());
    }
}

void Execution::CheckAccounts(size_t blocksBefore) {
    if (!interposer_.OpenKeys().empty()) {
        Fail(std::to_string(interposer_.OpenKeys().size()) + " key handles left open");
    }
    for (const std::string& error : interposer_.TakeHandleErrors()) {
        Fail("handle error: " + error);
    }
    tessel::Heap& heap = host_.heap();
    if (heap.LiveBlocks() != blocksBefore) {
        Fail(std::to_string(heap.LiveBlocks() - blocksBefore) + " host blocks left");
    }
    if (heap.CheckGuards() != 0) {
        Fail("host heap guards damaged");
    }
    for (const std::string& error : heap.Errors()) {
        Fail("host heap: " + error);
    }
    heap.ClearErrors();
    if (host_.LiveObjects() != 1) {
        Fail("objects left open");
    }
}

}  // namespace win32_reg::test::model
