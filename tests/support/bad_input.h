// Support of the bad-input sweeps: caller buffers with guard bytes of their own, bytes that
// end where readable memory ends, the kinds of key handle a caller can get wrong, and the
// checks that follow every case (no host block, key handle or object gained or lost, no
// damaged guard, no handle error the case did not ask for).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/host/object.h"
#include "support/interposer.h"
#include "tessel/host.h"

namespace win32_reg::test {

// A size, count or id with every bit set.
constexpr uint32_t ALL_BITS = 0xFFFFFFFFu;

// A caller's buffer of `capacity` bytes handed out from the middle of a larger block; the
// whole block is filled with the sentinel 'x' first.
class GuardedBuffer {
  public:
    static constexpr char SENTINEL = 'x';
    static constexpr size_t GUARD_BYTES = 64;

    explicit GuardedBuffer(size_t capacity);

    char* data() { return block_.data() + GUARD_BYTES; }
    const char* data() const { return block_.data() + GUARD_BYTES; }
    size_t capacity() const { return capacity_; }
    uint32_t size() const { return static_cast<uint32_t>(capacity_); }

    // The bytes before and after the buffer still hold the sentinel.
    bool GuardsIntact() const;
    // One past the last byte within the buffer that no longer holds the sentinel; 0 when
    // nothing was written.
    size_t Extent() const;
    // The buffer holds `bytes` at its start and the sentinel after them.
    bool Holds(std::string_view bytes) const;

  private:
    size_t capacity_;
    std::vector<char> block_;
};

// `bytes` copied so that the last of them is the last byte of a committed page, and the page
// after it is PAGE_NOACCESS: a read past them faults and ends the test program.
class PageEndBytes {
  public:
    explicit PageEndBytes(std::string_view bytes);
    ~PageEndBytes();
    PageEndBytes(const PageEndBytes&) = delete;
    PageEndBytes& operator=(const PageEndBytes&) = delete;

    void* data() const { return data_; }
    const char* text() const { return static_cast<const char*>(data_); }
    uint32_t size() const { return size_; }

  private:
    void* region_ = nullptr;
    void* data_ = nullptr;
    uint32_t size_ = 0;
};

// A name of `length` characters: "Long", then 'n' up to the length.
std::string LongName(size_t length);
// The lengths of over-long names every name argument gets.
inline constexpr size_t LONG_NAME_LENGTHS[] = {300, 16384, 70000};

// What a caller may pass where a key handle goes.
enum class KeyKind {
    Root,          // null: the object's root key
    Closed,        // a handle the test opened and closed again
    Foreign,       // a key the test opened itself
    Predefined,    // HKEY_CLASSES_ROOT ... HKEY_DYN_DATA as the platform defines them
    ZeroExtended,  // the hive numbers with zero upper bits, refused with a root key open
    AllBits,       // the handle with all 64 bits set
};

struct KeyArgument {
    KeyKind kind;
    HKEY key;  // for Closed a placeholder: Make() closes a fresh handle
    std::string name;

    // The handle to pass now. A closed handle is made right before each use, since the
    // registry hands the same value out again at the next open.
    HKEY Make(HKEY parent) const;
};

// Every kind, each predefined hive and hive number on its own; `foreign` is the test's key.
std::vector<KeyArgument> KeyArguments(HKEY foreign);

// A handle to `parent`, opened with the test's own registry call and closed again.
HKEY ClosedKey(HKEY parent);

// The registry functions that change the registry, which the interposer answers with
// ERROR_ACCESS_DENIED while a case works on a predefined hive, so that no hive of the
// prefix is written or emptied.
void ShieldHives(Interposer& interposer);
void UnshieldHives(Interposer& interposer);

// The number of calls of advapi32 registry functions in the interposer's log.
size_t RegistryCalls(const Interposer& interposer);
// The key argument of the first registry call in the log that has one, or null.
HKEY FirstKeyArgument(const Interposer& interposer);

// What holds around each case: taken before it, checked after it.
class CaseBalance {
  public:
    CaseBalance(tessel::Host& host, Interposer& interposer);

    // Adds a failure for a host block, key handle or host object left or taken away, for a
    // damaged host guard or heap misuse (which the fixture reports again at its end), and for
    // handle errors other than `expectedHandleErrors` of them (which are then forgotten).
    void Check(size_t expectedHandleErrors = 0);

  private:
    tessel::Host& host_;
    Interposer& interposer_;
    size_t blocks_;
    size_t heapErrors_;
    size_t objects_;
    std::vector<HKEY> keys_;
};

// Cases checked by CaseBalance in this test program so far; each test records its own count
// as the test property "cases".
size_t SweptCases();

}  // namespace win32_reg::test
