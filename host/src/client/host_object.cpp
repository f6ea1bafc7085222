/*
 * Owns one host object and closes it through its host; the pointer is set to null first, so a
 * second Close returns 0.
 */
#include "tessel/client/host_object.h"

#include <utility>

namespace tessel {

HostObject::HostObject(HostObject&& other) noexcept
    : host_(other.host_), object_(std::exchange(other.object_, nullptr)) {}

HostObject& HostObject::operator=(HostObject&& other) noexcept {
    if (this != &other) {
        // Runs while host_ is still the old object's host; the status is dropped.
        Close();
        host_ = other.host_;
        object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
}

Status HostObject::Close() {
    Object object = std::exchange(object_, nullptr);
    return object != nullptr && host_ != nullptr ? host_->CloseObject(object) : 0;
}

Object HostObject::Release() {
    return std::exchange(object_, nullptr);
}

}  // namespace tessel
