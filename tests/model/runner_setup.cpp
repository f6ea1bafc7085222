// The trees and objects a scenario starts from.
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

void Execution::Build(const Scenario& scenario) {
    RegDeleteTreeW(top_, nullptr);
    for (const InitialKey& key : scenario.keys) {
        HKEY created = nullptr;
        if (RegCreateKeyExW(top_, JoinWide(key.path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &created, nullptr) != ERROR_SUCCESS) {
            Fail("cannot create " + ShownPath(key.path));
            return;
        }
        ModelKey* modelKey = &model_.top();
        for (const std::wstring& name : key.path) {
            modelKey = &modelKey->CreateSubKey(name);
        }
        for (const auto& [name, value] : key.values) {
            const LONG result =
                RegSetValueExW(created, name.c_str(), 0, value.type, value.bytes.data(),
                               static_cast<DWORD>(value.bytes.size()));
            if (result != ERROR_SUCCESS) {
                Fail("cannot set " + Utf8(name) + " below " + ShownPath(key.path));
            }
            modelKey->SetValue(name, value);
        }
        RegCloseKey(created);
    }
}

void Execution::Ready(const Scenario& scenario) {
    emptyTokenName_ = scenario.emptyTokenName;
    if (emptyTokenName_) {
        probe_.SetTokenNameOverride("");
    }
    for (int i = 0; i < 2; ++i) {
        const ObjectSetup& setup = scenario.objects[i];
        ObjectState& object = objects_[i];
        auto [status, registry] = RegistryObject::Create(host_);
        ExpectStatus(status, 0, "Create");
        object.registry = std::move(registry);
        object.readOnly = !setup.writable;
        object.emptyNameAnyType = setup.emptyNameAnyType;
        object.root = {AreaName(i)};
        object.rootWritable = setup.writable;
        ExpectStatus(object.registry.SetReadOnly(object.readOnly), 0, "PROP_READ_ONLY");
        ExpectStatus(
            object.registry.SetRootPoint("hkcu\\" + topPath_ + "\\" + BestFitAnsi(AreaName(i))), 0,
            "PROP_ROOT_POINT");
        ExpectStatus(object.registry.SetClean(setup.cleanOnReady ? 1 : 0), 0, "PROP_CLEAN");
        ExpectStatus(object.registry.SetEmptyNameAnyType(setup.emptyNameAnyType), 0,
                     "PROP_EMPTY_NAME_ANY_TYPE");
        ExpectStatus(object.registry.Ready(), 0, "Ready");
        object.cleanFlag = setup.cleanOnReady;
        object.readyText = topPath_ + "\\" + BestFitAnsi(AreaName(i));
        object.rootPoint = ShownRootPoint(*object.readyText);
        object.readyPath = object.root;
        if (setup.cleanOnReady) {
            Emptied(object.root);
        }
    }
}

std::string Execution::ShownRootPoint(const std::string& belowHive) const {
    return emptyTokenName_ ? "hkcu\\" + belowHive : belowHive;
}

}  // namespace win32_reg::test::model
