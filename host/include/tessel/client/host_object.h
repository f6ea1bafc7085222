// HostObject: owns one host object and closes it through its host.
#pragma once

#include "frame/host/object.h"
#include "tessel/host.h"

namespace tessel {

// Must not outlive its host.
class HostObject {
  public:
    HostObject() = default;
    HostObject(Host& host, Object object) : host_(&host), object_(object) {}
    ~HostObject() { Close(); }
    HostObject(HostObject&& other) noexcept;
    HostObject& operator=(HostObject&& other) noexcept;
    HostObject(const HostObject&) = delete;
    HostObject& operator=(const HostObject&) = delete;

    Object get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    Host& host() const { return *host_; }

    // Closes the object now; 0 when there was none.
    Status Close();
    // Gives up ownership without closing.
    Object Release();

  protected:
    Host* host_ = nullptr;
    Object object_ = nullptr;
};

}  // namespace tessel
