// KernelHandle: a kernel handle (a file, a process, a token) that the test program opened
// itself, closed with CloseHandle. Without GoogleTest.
#pragma once

#include <windows.h>

#include <utility>

namespace win32_reg::test {

class KernelHandle {
  public:
    KernelHandle() = default;
    // INVALID_HANDLE_VALUE, which the file functions return on failure, is held as none.
    explicit KernelHandle(HANDLE handle)
        : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~KernelHandle() { reset(); }
    KernelHandle(KernelHandle&& other) noexcept : handle_(other.release()) {}
    KernelHandle& operator=(KernelHandle&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    KernelHandle(const KernelHandle&) = delete;
    KernelHandle& operator=(const KernelHandle&) = delete;

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    // Closes the handle held and hands out the place for a new one, for out arguments.
    HANDLE* Out() {
        reset();
        return &handle_;
    }
    HANDLE release() { return std::exchange(handle_, nullptr); }
    void reset(HANDLE handle = nullptr) {
        HANDLE old = std::exchange(handle_, handle);
        if (old != nullptr) {
            CloseHandle(old);
        }
    }

  private:
    HANDLE handle_ = nullptr;
};

}  // namespace win32_reg::test
