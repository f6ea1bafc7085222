// Watches the method calls that reach a Registry object through its method table: a scoped swap
// of the handle's table pointer (its first word) for a copy whose entries at chosen positions
// log each call and then forward it to the original entry. A call that the module makes to one
// of its own functions directly does not pass through the table and is not seen.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "frame/host/object.h"
#include "registry/interface.h"

namespace win32_reg::test {

// One call through a spied entry.
struct SpiedCall {
    tessel::Object object;
    int position;      // method_pos
    HKEY key;          // the key argument; the parent key of OpenKey
    std::string name;  // OpenKey's, GetValue's and SetValue's name, "(null)" for none; else empty
    uint32_t index;    // the index of a by-index method; else 0
    HKEY opened;       // the key a successful OpenKey handed out; else null
    tessel::Status status;
};

// The calls of all the spies that share it, in the order they were made.
using SpyLog = std::vector<SpiedCall>;

// The name of a Registry method position ("OpenKey"), or "position <n>".
std::string MethodName(int position);

class MethodTableSpy {
  public:
    // Spies on `object`'s entries at `positions`, among OpenKey, CloseKey, GetKeyNameByIndex,
    // GetValue, GetValueByIndex, GetValueNameByIndex, SetValue, GetKeyCount and GetValueCount
    // (another position is a test failure and left alone). One spy per object at a time; the
    // object must outlive the spy.
    MethodTableSpy(tessel::Object object, std::initializer_list<int> positions, SpyLog& log);
    // Puts the object's own table back.
    ~MethodTableSpy();
    MethodTableSpy(const MethodTableSpy&) = delete;
    MethodTableSpy& operator=(const MethodTableSpy&) = delete;

    tessel::Object object() const { return object_; }
    // The table the object had; the spied entries forward to its entries.
    const tessel::AnyFn* original() const { return original_; }
    SpyLog& log() const { return *log_; }

  private:
    tessel::Object object_;
    const tessel::AnyFn* original_;
    std::vector<tessel::AnyFn> table_;
    SpyLog* log_;
};

// Spies on every method a copy calls through the tables: the source's counts, name and value
// reads, opens and closes, and the destination's writes, opens and closes, into one log.
class CopySpies {
  public:
    CopySpies(tessel::Object source, tessel::Object destination, SpyLog& log)
        : source_(source,
                  {method_pos::GetValueCount, method_pos::GetValueNameByIndex, method_pos::GetValue,
                   method_pos::GetValueByIndex, method_pos::GetKeyCount,
                   method_pos::GetKeyNameByIndex, method_pos::OpenKey, method_pos::CloseKey},
                  log),
          destination_(destination,
                       {method_pos::SetValue, method_pos::OpenKey, method_pos::CloseKey}, log) {}

  private:
    MethodTableSpy source_;
    MethodTableSpy destination_;
};

}  // namespace win32_reg::test
