// What the soak measures at each sample point, and how it shows the samples: a Markdown table
// and the same rows as CSV.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/interposer.h"
#include "tessel/host.h"

namespace win32_reg::soak {

struct Sample {
    uint64_t calls = 0;         // module calls since the warm-up
    size_t keyHandles = 0;      // keys the module opened and has not closed
    size_t heapBlocks = 0;      // live blocks of the host heap
    size_t heapBytes = 0;       // the bytes they hold
    uint64_t privateBytes = 0;  // the process's private, committed memory
    long processHandles = 0;    // every handle the process holds
    double seconds = 0;         // since the warm-up
};

Sample TakeSample(const test::Interposer& interposer, tessel::Host& host, uint64_t calls,
                  double seconds);

// The process's private bytes: PrivateUsage, or PagefileUsage where that is 0 (Wine 8 leaves
// PrivateUsage 0 and reports the private committed memory as PagefileUsage; on Windows both
// hold the commit charge).
uint64_t PrivateBytes();
// GetProcessHandleCount, or the process's entries in the system's handle list where that
// answers 0 (Wine keeps no count).
long ProcessHandles();

// The samples as a Markdown table, one row each.
void PrintTable(std::FILE* out, const std::vector<Sample>& samples);
// The samples under the header calls,key_handles,heap_blocks,heap_bytes,private_bytes,
// process_handles,seconds; false when the file cannot be written.
bool WriteCsv(const std::string& path, const std::vector<Sample>& samples);

}  // namespace win32_reg::soak
