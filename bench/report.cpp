/*
 * Turns benchmark rows into an aligned Markdown table and a CSV file. The table takes two passes:
 * each row first becomes a fixed set of text cells, then the widest cell of each column sets the
 * padding for the printed lines. The CSV path formats straight from the rows, with more decimals,
 * and shares only the number formatting. A failed row stays in both outputs, without figures.
 */
#include "bench/report.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace win32_reg::bench {
namespace {

constexpr size_t COLUMNS = 7;
using Cells = std::array<std::string, COLUMNS>;

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Whole counts without a fraction; an average over the operations of a sample keeps one.
std::string Count(double calls) {
    // 12 prints as "12" and 2.5 as "2.5"; 3.04 prints as "3.0", so a trailing ".0" marks an
    // average that was not whole.
    return calls == std::floor(calls) ? Format("%.0f", calls) : Format("%.1f", calls);
}

std::string Ratio(const Row& row) {
    // A zero direct time gives "-" instead of a division by zero.
    return row.directMicros > 0 ? Format("%.2f", row.moduleMicros / row.directMicros) : "-";
}

Cells TableCells(const Row& row) {
    if (!row.ok) {
        return {row.operation, row.size, "failed", "failed", "-", "-", "-"};
    }
    return {row.operation,
            row.size,
            Format("%.1f", row.moduleMicros),
            Format("%.1f", row.directMicros),
            Ratio(row),
            Count(row.moduleCalls),
            Count(row.directCalls)};
}

// Display width of UTF-8 text: its bytes that do not continue a character.
size_t Width(const std::string& text) {
    // UTF-8 continuation bytes have the form 10xxxxxx. The two-byte "µ" thus counts once, and
    // "module median (µs)" is 18 wide, not 19.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

void PrintLine(std::FILE* out, const Cells& cells, const std::array<size_t, COLUMNS>& widths) {
    std::string line = "|";
    for (size_t i = 0; i < COLUMNS; ++i) {
        // The widths must cover every cell, header included: the subtraction is unsigned and would
        // wrap to a huge length.
        const std::string pad(widths[i] - Width(cells[i]), ' ');
        // Text columns to the left, figures to the right.
        line += ' ' + (i < 2 ? cells[i] + pad : pad + cells[i]) + " |";
    }
    std::fprintf(out, "%s\n", line.c_str());
}

}  // namespace

void PrintTable(std::FILE* out, const std::vector<Row>& rows) {
    const Cells header = {"operation", "size",         "module median (µs)", "direct median (µs)",
                          "ratio",     "module calls", "direct calls"};
    std::vector<Cells> body;
    for (const Row& row : rows) {
        body.push_back(TableCells(row));
    }
    std::array<size_t, COLUMNS> widths{};
    for (size_t i = 0; i < COLUMNS; ++i) {
        widths[i] = Width(header[i]);
        for (const Cells& cells : body) {
            widths[i] = std::max(widths[i], Width(cells[i]));
        }
    }
    PrintLine(out, header, widths);
    std::string rule = "|";
    for (size_t i = 0; i < COLUMNS; ++i) {
        // The colon that right-aligns a figure column takes the place of one dash, so the rule
        // stays as wide as the cells.
        rule += i < 2 ? ' ' + std::string(widths[i], '-') + " |"
                      : ' ' + std::string(widths[i] - 1, '-') + ": |";
    }
    std::fprintf(out, "%s\n", rule.c_str());
    for (const Cells& cells : body) {
        PrintLine(out, cells, widths);
    }
}

bool WriteCsv(const std::string& path, const std::vector<Row>& rows) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        return false;
    }
    std::fprintf(out, "operation,size,module_us,direct_us,ratio,module_calls,direct_calls\n");
    for (const Row& row : rows) {
        if (!row.ok) {
            // Six commas keep the seven columns of the header.
            std::fprintf(out, "%s,%s,,,,,\n", row.operation.c_str(), row.size.c_str());
            continue;
        }
        std::fprintf(
            out, "%s,%s,%.2f,%.2f,%s,%s,%s\n", row.operation.c_str(), row.size.c_str(),
            row.moduleMicros, row.directMicros,
            row.directMicros > 0 ? Format("%.3f", row.moduleMicros / row.directMicros).c_str() : "",
            Count(row.moduleCalls).c_str(), Count(row.directCalls).c_str());
    }
    // Closing flushes buffered output, so a write error may show up only here.
    return std::fclose(out) == 0;
}

}  // namespace win32_reg::bench
