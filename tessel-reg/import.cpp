// import FILE: a .reg file or a query --recursive --json listing, checked whole, then written
// key by key in the file's order through the client API; --dry-run prints what would be
// written and deleted instead.
#include <cstring>

#include "commands.h"
#include "encoding.h"
#include "error_report.h"
#include "import_plan.h"
#include "input_file.h"
#include "json_writer.h"
#include "confirm.h"
#include "output.h"
#include "plan_writer.h"
#include "root_path.h"
#include "tessel/reg.h"

namespace tessel_reg {
namespace {

namespace vt = tessel::reg::value_type;

// What a failed write of the plan's key at `index` leaves: "FILE:LINE: writing KEY failed
// after 2 of its 5 values; the file's 3 keys before it were written whole".
std::string WriteFailure(const ImportPlan& plan, size_t index, size_t written, bool emptied) {
    const PlannedKey& key = plan.keys[index];
    std::string text = key.place + ": " + (key.remove ? "deleting " : "writing ") +
                       Utf8FromWide(key.path.given) + " failed";
    if (!key.remove && written != 0) {
        text += " after " + std::to_string(written) + " of its " +
                Counted(key.values.size(), "value", "values");
    }
    if (index == 0) {
        text += emptied ? "; the file's first key was emptied, nothing else was written"
                        : "; nothing before it was written";
    } else {
        text += "; the file's " + Counted(index, "key", "keys") + " before it " +
                (index == 1 ? "was" : "were") + " written whole" +
                (emptied ? ", after the first was emptied" : "");
    }
    return text;
}

// --clean: the key the file's first key goes to, which is emptied first; every key of the
// file must lie below it. An empty string when every key does, else the refusal.
std::string CheckBelowTop(const ImportPlan& plan) {
    const std::wstring& top = plan.keys.front().path.given;
    for (const PlannedKey& key : plan.keys) {
        if (!PathBelow(key.path.given, top)) {
            return key.place + ": the key \"" + Utf8FromWide(key.path.given) +
                   "\" is not below the file's first key \"" + Utf8FromWide(top) +
                   "\", which --clean empties; nothing written";
        }
    }
    return {};
}

// Gives a planned value the shape of a value read from the registry, so that a dry run prints it
// like other value lines. Callers must handle Kind::Delete first: the default branch would show it
// as text.
ShownValue Shown(const PlannedValue& value) {
    std::string name = Utf8FromWide(value.nameGiven);
    switch (value.kind) {
        case PlannedValue::Kind::Dword: {
            std::byte bytes[4];
            // ShowValue takes bytes in memory order, which is little-endian on Windows: 7 becomes
            // 07 00 00 00.
            std::memcpy(bytes, &value.number, sizeof bytes);
            return ShowValue(std::move(name), vt::U32, 4, bytes);
        }
        case PlannedValue::Kind::Binary:
            return ShowValue(std::move(name), vt::Bytes, static_cast<uint32_t>(value.bytes.size()),
                             value.bytes);
        default:
            // The size is in bytes and includes the terminating zero, at 2 bytes a unit: "Hello"
            // counts (5 + 1) * 2 = 12.
            return ShowText(std::move(name), vt::WideText,
                            static_cast<uint32_t>((value.text.size() + 1) * 2),
                            Utf8FromWide(value.text));
    }
}

// The quotes set a name apart from the sentence around it, and leave a value really named
// (default) distinct from the unnamed one.
std::string ShownName(std::string_view name) {
    return name.empty() ? std::string("(default)") : "\"" + std::string(name) + "\"";
}

// "FILE:LINE: "NAME" in KEY is hex(b) (REG_QWORD)"
std::string UnsupportedText(const UnsupportedValue& value) {
    return value.place + ": " + ShownName(value.name) + " in " + value.key + " is " + value.type;
}

// write KEY, its value lines ("NAME    delete" for a value deleted), delete KEY.
std::string PlanText(const ImportPlan& plan, bool clean) {
    std::string out;
    if (clean && !plan.keys.empty()) {
        out += "empty " + Utf8FromWide(plan.keys.front().path.given) + "\n";
    }
    for (const PlannedKey& key : plan.keys) {
        out += (key.remove ? "delete " : "write ") + Utf8FromWide(key.path.given) + "\n";
        for (const PlannedValue& value : key.values) {
            if (value.kind == PlannedValue::Kind::Delete) {
                const std::string name = Utf8FromWide(value.nameGiven);
                out += "    " + (name.empty() ? std::string("(default)") : name) + "    delete\n";
            } else {
                out += ValueLine(1, Shown(value));
            }
        }
    }
    return out;
}

std::string PlanJson(const ImportArguments& request, const ImportPlan& plan) {
    JsonWriter json;
    json.BeginObject().Member("file", InputName(request.file));
    json.Key("dryRun").Bool(request.dryRun);
    if (request.options.clean && !plan.keys.empty()) {
        json.Member("empty", Utf8FromWide(plan.keys.front().path.given));
    }
    json.Key("keys").BeginArray();
    for (const PlannedKey& key : plan.keys) {
        json.BeginObject().Member("path", Utf8FromWide(key.path.given));
        if (key.remove) {
            json.Key("delete").Bool(true);
        } else {
            json.Key("values").BeginArray();
            for (const PlannedValue& value : key.values) {
                json.BeginObject();
                if (value.kind == PlannedValue::Kind::Delete) {
                    json.Member("name", Utf8FromWide(value.nameGiven));
                    json.Key("delete").Bool(true);
                } else {
                    const ShownValue shown = Shown(value);
                    json.Member("name", shown.name);
                    WriteJsonType(json, shown, false);
                }
                json.EndObject();
            }
            json.EndArray();
        }
        json.EndObject();
    }
    json.EndArray();
    json.Key("skipped").BeginArray();
    for (const UnsupportedValue& value : plan.unsupported) {
        json.BeginObject().Member("place", value.place).Member("key", value.key);
        json.Member("name", value.name).Member("type", value.type).EndObject();
    }
    json.EndArray().EndObject();
    return json.text() + "\n";
}

}  // namespace

CommandResult RunImport(Session& session, const ImportArguments& request) {
    CommandResult result;
    const std::string file = InputName(request.file);
    uint32_t winError = 0;
    std::optional<std::vector<std::byte>> bytes = ReadInput(request.file, winError);
    if (!bytes) {
        result.problem = file + ": cannot be read (Windows error " + std::to_string(winError) + ")";
        return result;
    }
    PlanResult planned = PlanImport(*bytes, file, request.into);
    if (!planned.plan) {
        result.problem = planned.error;
        return result;
    }
    const ImportPlan& plan = *planned.plan;
    const size_t unsupported = plan.unsupported.size();
    if (unsupported != 0 && !request.skipUnsupported) {
        result.problem = UnsupportedText(plan.unsupported.front()) +
                         ", a type the module cannot write" +
                         (unsupported > 1 ? " (" + std::to_string(unsupported) + " such values)"
                                          : std::string()) +
                         "; nothing written (--skip-unsupported writes the rest)";
        return result;
    }
    const bool clean = request.options.clean && !plan.keys.empty();
    if (clean) {
        if (std::string refusal = CheckBelowTop(plan); !refusal.empty()) {
            result.problem = std::move(refusal);
            return result;
        }
    }
    if (!request.dryRun) {
        ObjectOptions options = request.options;
        options.clean = false;
        PlanWriter writer(session, options);
        if (clean) {
            const PathArgument& top = plan.keys.front().path;
            if (!GoAheadEmptying(session, request.force, top, request.options, result)) {
                return result;
            }
            auto emptied = session.OpenKey(request.options, false, top);
            if ((result.failure = ErrorIn(emptied))) {
                result.message = session.refusal().empty()
                                     ? plan.keys.front().place + ": emptying " +
                                           Utf8FromWide(top.given) + " failed; nothing was written"
                                     : session.refusal();
                return result;
            }
            writer.Anchor(std::move(*emptied), top.given);
        }
        for (size_t i = 0; i < plan.keys.size(); ++i) {
            size_t written = 0;
            if ((result.failure = writer.Write(plan.keys[i], written))) {
                result.message = WriteFailure(plan, i, written, clean);
                return result;
            }
        }
    }
    if (request.json) {
        result.out = PlanJson(request, plan);
    } else if (request.dryRun) {
        result.out = PlanText(plan, clean);
    }
    if (unsupported != 0) {
        if (request.json) {
            result.undone = ProblemLine(CommandName(Command::Import),
                                        "skipped " + std::to_string(unsupported) +
                                            " values of types the module cannot write",
                                        true);
        }
        for (const UnsupportedValue& value : plan.unsupported) {
            if (!request.json) {
                result.undone += "tessel-reg: import: " + value.place + ": skipped " +
                                 ShownName(value.name) + " in " + value.key + ", " + value.type +
                                 "\n";
            }
        }
    }
    return result;
}

}  // namespace tessel_reg
