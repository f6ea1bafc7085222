// Writes an import plan's keys in the file's order, binding one Registry object per subtree:
// a key below the last key bound is created from that key, as reg import creates it, rather
// than through an object of its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "import_plan.h"
#include "registry_session.h"

namespace tessel_reg {

class PlanWriter {
  public:
    // options: the writable objects' options, without clean.
    PlanWriter(Session& session, const ObjectOptions& options)
        : session_(session), options_(options) {}

    // The next keys below path are created from this key (import --clean's emptied one).
    void Anchor(OpenedKey opened, std::wstring path);

    // The key's values written, or the key deleted with its tree; a key or value that is not
    // there counts as deleted. written: how many of the key's values were written, also when
    // one fails.
    std::optional<Error> Write(const PlannedKey& key, size_t& written);

  private:
    std::optional<Error> Remove(const PathArgument& path);

    Session& session_;
    ObjectOptions options_;
    std::optional<OpenedKey> anchor_;
    std::wstring anchorPath_;
};

}  // namespace tessel_reg
