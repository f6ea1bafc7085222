// The results: one table on stdout and the same rows as CSV.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace win32_reg::bench {

struct Row {
    std::string operation;
    std::string size;
    double moduleMicros = 0;  // median microseconds per operation
    double directMicros = 0;
    double moduleCalls = 0;  // registry calls per operation
    double directCalls = 0;
    bool ok = false;  // false: the case failed, its figures are missing
};

// A table with the columns operation, size, the two medians, their ratio (module / direct)
// and the two call counts, as Markdown.
void PrintTable(std::FILE* out, const std::vector<Row>& rows);

// The rows under the header operation,size,module_us,direct_us,ratio,module_calls,direct_calls;
// false when the file cannot be written.
bool WriteCsv(const std::string& path, const std::vector<Row>& rows);

}  // namespace win32_reg::bench
