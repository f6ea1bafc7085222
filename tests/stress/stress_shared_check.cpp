/*
 * Checks a snapshot of the shared tree against the write logs of all threads. The logs are first
 * indexed by thread and sequence number; then each value's stamp is decoded and looked up there,
 * and a logged write must agree on path, name and content. Faults are gathered rather than ending
 * the check, so one result describes them all. It reads the reports without locking, so the
 * threads must have finished.
 */
#include "stress/stress_shared_check.h"

#include <map>
#include <utility>

#include "stress/stress_names.h"

namespace win32_reg::test::stress {

namespace {

// Limits the faults spelled out, not those counted: with 12 faults the message says 12 and lists
// 10.
constexpr size_t SHOWN = 10;

bool KnownPath(const std::string& path) {
    for (size_t start = 0; !path.empty();) {
        const size_t end = path.find('\\', start);
        // On the last component `end` is npos, and substr cuts the huge length down to the rest of
        // the path. An empty path, the shared key itself, never enters the loop.
        if (!HoldsUtf8(KeyNameSet(), path.substr(start, end - start))) {
            return false;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return true;
}

// A DWORD's stamp keeps only the low 24 bits of the sequence number.
std::pair<int, uint32_t> Key(const Stamp& stamp) {
    // Both sides of the lookup are masked alike, so numbers 5 and 16777221 (5 + 2^24) get the same
    // key.
    return {stamp.thread, stamp.sequence & 0xFFFFFF};
}

}  // namespace

::testing::AssertionResult SharedTreeIsWhole(const Tree& shared, const std::vector<Report>& reports,
                                             size_t* values) {
    // A multimap, because masked numbers can coincide. It holds pointers into the reports' logs,
    // which must not change meanwhile.
    std::multimap<std::pair<int, uint32_t>, const SharedWrite*> writes;
    for (const Report& report : reports) {
        for (const SharedWrite& write : report.sharedLog) {
            writes.emplace(Key(write.stamp), &write);
        }
    }
    size_t wrong = 0;
    std::string shown;
    auto fail = [&](const std::string& what) {
        if (++wrong <= SHOWN) {
            shown += "\n  " + what;
        }
    };
    *values = 0;
    for (const auto& [sharedPath, keyValues] : shared) {
        const std::string path = sharedPath.utf8();
        if (!KnownPath(path)) {
            fail("a key no thread made: " + path);
        }
        for (const auto& [valueName, value] : keyValues) {
            const std::string name = valueName.utf8();
            // Counted before the checks, so faulty values are included.
            ++*values;
            const std::string where = (path.empty() ? "<shared>" : path) + " \"" + name + "\"";
            if (!HoldsUtf8(ValueNameSet(), name) && !GeneratedNameCount(name).has_value()) {
                fail("a value no thread named: " + where);
                continue;
            }
            const std::optional<Stamp> stamp = StampOf(value);
            if (!stamp.has_value()) {
                fail("not one whole content: " + where);
                continue;
            }
            bool found = false;
            const auto [first, last] = writes.equal_range(Key(*stamp));
            for (auto it = first; it != last && !found; ++it) {
                const SharedWrite& write = *it->second;
                // An empty logged name matches any value name, since SetValueByIndex chose it.
                // Comparing the whole value tells apart writes whose masked numbers coincide.
                found = write.path == path && (write.name.empty() || write.name == name) &&
                        write.value == value;
            }
            if (!found) {
                fail("a content written elsewhere or never: " + where + " from thread " +
                     std::to_string(stamp->thread) + ", number " + std::to_string(stamp->sequence));
            }
        }
    }
    if (wrong == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << wrong << " values or keys of the shared tree:" << shown;
}

}  // namespace win32_reg::test::stress
