// What a command's reading of its arguments works with: the positional arguments, the options
// of its objects, and the checks every command makes of a count, a path or a name. The first
// failure is the one reported.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "command_line.h"

namespace tessel_reg {

class ArgumentReader {
  public:
    // names: the row's positional arguments, in order; objects: the object options after the
    // command (for two objects, those after the first path and after the second).
    ArgumentReader(std::span<const std::wstring_view> positionals,
                   std::span<const std::string_view> names,
                   const std::array<ObjectOptions, 2>& objects)
        : positionals_(positionals), names_(names), objects_(objects) {}

    size_t count() const { return positionals_.size(); }
    std::wstring_view operator[](size_t index) const { return positionals_[index]; }
    const ObjectOptions& object(size_t index) const { return objects_[index]; }

    void Fail(std::string message);
    const std::optional<std::string>& failure() const { return failure_; }

    // Fails on a missing or a surplus argument: of the row's names, or of names in order.
    bool ExpectCount();
    bool ExpectCount(std::span<const std::string_view> names);
    // A root path; what names it in messages ("PATH", "--into PATH"); hiveRootRead: the
    // command reads a hive alone, with a read-only object.
    bool TakePath(std::wstring_view given, PathArgument& out, std::string_view what,
                  bool hiveRootRead = false);
    // A value name, in the ANSI code page and as given.
    bool TakeName(std::wstring_view given, std::string& out, std::wstring& givenOut);

  private:
    std::span<const std::wstring_view> positionals_;
    std::span<const std::string_view> names_;
    const std::array<ObjectOptions, 2>& objects_;
    std::optional<std::string> failure_;
};

// A text quoted for a message ("x"), UTF-8.
std::string Quoted(std::wstring_view text);

}  // namespace tessel_reg
