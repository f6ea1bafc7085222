// Changes a value behind a loaded module's back: a scoped patch on the module's RegQueryValueExA
// import that rewrites a named value with the test program's own registry call right before
// the module's nth query of that name, then lets the query go on.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "support/import_patch.h"
#include "support/value_bytes.h"

namespace win32_reg::test {

class ValueChange {
  public:
    // `key` is the test's own handle to the key that holds the value; the module's queries are
    // matched by the value name alone (case-sensitively), whatever key they are made on, and
    // counted from construction. The patch goes over whatever the import slot holds now (the
    // interposer's wrapper while one is active, which then still logs and counts the query),
    // so it must end before the interposer does. One ValueChange at a time.
    ValueChange(HMODULE module, HKEY key, std::string name, uint32_t nth, DWORD type, Bytes data);
    ~ValueChange();
    ValueChange(const ValueChange&) = delete;
    ValueChange& operator=(const ValueChange&) = delete;

    // The module's queries of the name so far.
    uint32_t queries() const { return queries_; }
    // The value was rewritten.
    bool changed() const { return changed_; }

  private:
    static LONG WINAPI Query(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                             LPDWORD size);

    static ValueChange* active_;

    HKEY key_;
    std::string name_;
    uint32_t nth_;
    DWORD type_;
    Bytes data_;
    uint32_t queries_ = 0;
    bool changed_ = false;
    ImportPatch patch_;
};

// Runs a test's function right before each of a loaded module's RegQueryValueExA queries of a
// named value, with the number of that query (from 1), then lets the query go on: a look at
// the state of things at that moment. Queries are matched and the import patched as by
// ValueChange, with the same rules. One ValueQueryProbe at a time.
class ValueQueryProbe {
  public:
    using Probe = std::function<void(uint32_t query)>;

    ValueQueryProbe(HMODULE module, std::string name, Probe probe);
    ~ValueQueryProbe();
    ValueQueryProbe(const ValueQueryProbe&) = delete;
    ValueQueryProbe& operator=(const ValueQueryProbe&) = delete;

    // The module's queries of the name so far.
    uint32_t queries() const { return queries_; }

  private:
    static LONG WINAPI Query(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                             LPDWORD size);

    static ValueQueryProbe* active_;

    std::string name_;
    Probe probe_;
    uint32_t queries_ = 0;
    ImportPatch patch_;
};

}  // namespace win32_reg::test
