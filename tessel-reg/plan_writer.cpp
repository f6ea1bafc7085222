#include "plan_writer.h"

#include <vector>

#include "commands.h"
#include "encoding.h"
#include "root_path.h"
#include "tessel/reg.h"

namespace tessel_reg {
namespace {

bool NotFound(const std::optional<Error>& failure) {
    return failure && failure->status == tessel::reg::ERR_KEY_NOT_FOUND;
}

std::optional<Error> WriteValue(const tessel::reg::Key& key, const PlannedValue& value) {
    switch (value.kind) {
        case PlannedValue::Kind::Text:
            return ErrorIn(key.WriteWString(value.name, value.text));
        case PlannedValue::Kind::Dword:
            return ErrorIn(key.WriteU32(value.name, value.number));
        case PlannedValue::Kind::Binary:
            return ErrorIn(key.WriteBytes(value.name, value.bytes));
        case PlannedValue::Kind::Delete: {
            // A value that is not there is deleted already.
            std::optional<Error> failure = ErrorIn(key.DeleteValue(value.name));
            return NotFound(failure) ? std::nullopt : failure;
        }
    }
    return std::nullopt;
}

}  // namespace

void PlanWriter::Anchor(OpenedKey opened, std::wstring path) {
    anchor_ = std::move(opened);
    anchorPath_ = std::move(path);
}

std::optional<Error> PlanWriter::Remove(const PathArgument& path) {
    // A key that is not there is deleted already; its parent is not created.
    std::optional<Error> missing =
        ErrorIn(session_.OpenKey(ExistenceCheckOptions(options_), true, path));
    if (missing) {
        return NotFound(missing) ? std::nullopt : missing;
    }
    // The bound key goes with it when it lies in the tree deleted.
    if (anchor_) {
        const KeyRelation relation = Relate(anchorPath_, 0, path.given, 0);
        if (relation == KeyRelation::Same || relation == KeyRelation::Above) {
            anchor_.reset();
        }
    }
    return DeleteKeyTree(session_, options_, path);
}

std::optional<Error> PlanWriter::Write(const PlannedKey& key, size_t& written) {
    written = 0;
    if (key.remove) {
        return Remove(key.path);
    }
    std::optional<std::wstring> below;
    if (anchor_) {
        below = PathBelow(key.path.given, anchorPath_);
    }
    tessel::reg::Key created;
    if (!below) {
        // A key outside the subtree bound so far binds the next one. Writable: the key and
        // its parents are created.
        auto opened = session_.OpenKey(options_, false, key.path);
        if (!opened) {
            return opened.error();
        }
        Anchor(std::move(*opened), key.path.given);
    } else if (!below->empty()) {
        // A path of any length: the key creates it a part at a time where it must.
        std::optional<std::string> ansi = AnsiFromWide(std::wstring_view(*below).substr(1));
        if (!ansi) {
            return Error{tessel::reg::ERR_BAD_PARAMETER, 0};
        }
        auto next = anchor_->key().Create(*ansi);
        if (!next) {
            return next.error();
        }
        created = std::move(*next);
    }
    const tessel::reg::Key& target = created ? created : anchor_->key();
    for (const PlannedValue& value : key.values) {
        if (std::optional<Error> failure = WriteValue(target, value)) {
            return failure;
        }
        ++written;
    }
    return std::nullopt;
}

}  // namespace tessel_reg
