// NameRange: the names of a key's sub-keys or values, in index order, for a range-for loop.
//
//     NameRange names = key.ValueNames();
//     for (const std::string& name : names) { ... }
//     if (names.error()) { ... }  // the walk stopped early
//
// Each step asks the module for the name at the next index. Sub-key names read in one
// ascending pass cost about one registry call each (the module keeps its place in the
// enumeration of the key); the name of the value at index i costs i + 1 registry calls, so
// walking n values costs about n(n + 1)/2. Opening or walking other keys of the same object
// while a sub-key walk is under way makes the module start its enumeration again: collect the
// names first. The count is taken once, when the walk begins. Names longer than the module's
// PROP_MAX_NAME_LEN (260) are read into a buffer for the longest name the registry holds.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "tessel/reg/error.h"

namespace tessel {
class RegistryObject;
}

namespace tessel::reg {

class NameRange {
  public:
    enum class Kind { SubKeys, Values };

    // A range of nothing, with error as its error.
    explicit NameRange(Error error) : error_(error) {}
    NameRange(const RegistryObject& object, HKEY key, Kind kind)
        : object_(&object), key_(key), kind_(kind) {}

    class iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string*;
        using reference = const std::string&;

        iterator() = default;
        explicit iterator(NameRange* range) : range_(range) {}
        reference operator*() const { return range_->name_; }
        pointer operator->() const { return &range_->name_; }
        iterator& operator++() {
            if (!range_->Next()) {
                range_ = nullptr;
            }
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(const iterator& other) const { return range_ == other.range_; }

      private:
        NameRange* range_ = nullptr;
    };

    // Counts the names and reads the first. A range is walked once.
    iterator begin();
    iterator end() { return iterator(); }

    // Why the walk stopped before the count it began with, if it did.
    const std::optional<Error>& error() const { return error_; }

  private:
    bool Next();
    bool ReadAt(uint32_t index);

    const RegistryObject* object_ = nullptr;
    HKEY key_ = nullptr;
    Kind kind_ = Kind::SubKeys;
    uint32_t count_ = 0;
    uint32_t index_ = 0;
    std::string buffer_;
    std::string name_;
    std::optional<Error> error_;
};

}  // namespace tessel::reg
