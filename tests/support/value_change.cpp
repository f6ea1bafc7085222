/*
 * Intercepts a module's RegQueryValueExA calls through its import, so that a test can act just
 * before a chosen query reaches the registry. ValueChange rewrites the value at the nth query of
 * its name; ValueQueryProbe calls a test function at every query of its name. Both then forward
 * the call with its arguments unchanged.
 */
#include "support/value_change.h"

#include <gtest/gtest.h>

#include <utility>

namespace win32_reg::test {

ValueChange* ValueChange::active_ = nullptr;

ValueChange::ValueChange(HMODULE module, HKEY key, std::string name, uint32_t nth, DWORD type,
                         Bytes data)
    : key_(key), name_(std::move(name)), nth_(nth), type_(type), data_(std::move(data)) {
    EXPECT_EQ(active_, nullptr) << "one ValueChange at a time";
    EXPECT_GT(nth_, 0u) << "queries count from 1";
    // Set before the patch goes in, because Query uses active_ without a null check.
    active_ = this;
    patch_ = ImportPatch(module, "RegQueryValueExA", reinterpret_cast<const void*>(&Query));
    EXPECT_TRUE(patch_.ok()) << patch_.error();
}

ValueChange::~ValueChange() {
    // The import is restored first, so that calls made afterwards no longer reach Query once
    // active_ is null.
    patch_.Restore();
    active_ = nullptr;
}

LONG WINAPI ValueChange::Query(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                               LPDWORD size) {
    ValueChange* self = active_;
    // Only queries of this exact name count, on whichever key they are made. With nth_ 2, a caller
    // that asks for the size and then the data gets the old size and the new data.
    if (name != nullptr && name == self->name_ && ++self->queries_ == self->nth_) {
        LONG result = RegSetValueExA(self->key_, self->name_.c_str(), 0, self->type_,
                                     self->data_.data(), static_cast<DWORD>(self->data_.size()));
        EXPECT_EQ(result, ERROR_SUCCESS) << "cannot rewrite " << self->name_;
        self->changed_ = result == ERROR_SUCCESS;
    }
    return self->patch_.original_as<decltype(&RegQueryValueExA)>()(key, name, reserved, type, data,
                                                                   size);
}

ValueQueryProbe* ValueQueryProbe::active_ = nullptr;

ValueQueryProbe::ValueQueryProbe(HMODULE module, std::string name, Probe probe)
    : name_(std::move(name)), probe_(std::move(probe)) {
    EXPECT_EQ(active_, nullptr) << "one ValueQueryProbe at a time";
    active_ = this;
    patch_ = ImportPatch(module, "RegQueryValueExA", reinterpret_cast<const void*>(&Query));
    EXPECT_TRUE(patch_.ok()) << patch_.error();
}

ValueQueryProbe::~ValueQueryProbe() {
    patch_.Restore();
    active_ = nullptr;
}

LONG WINAPI ValueQueryProbe::Query(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type,
                                   LPBYTE data, LPDWORD size) {
    ValueQueryProbe* self = active_;
    if (name != nullptr && name == self->name_) {
        // The probe receives the query's number, counted from 1, and runs before the real query,
        // which therefore sees any change it makes.
        self->probe_(++self->queries_);
    }
    return self->patch_.original_as<decltype(&RegQueryValueExA)>()(key, name, reserved, type, data,
                                                                   size);
}

}  // namespace win32_reg::test
