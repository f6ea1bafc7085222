// Token objects (IID_TOKEN): the process user, whose full name is the user's SID text read
// from the process token.
#include <windows.h>
#include <sddl.h>

#include <cstring>
#include <memory>
#include <vector>

#include "frame/status.h"
#include "host_state.h"
#include "table_functions.h"

namespace tessel {
namespace {

using win32_reg::ERR_BAD_PARAMETER;
using win32_reg::ERR_BUFFER_TOO_SMALL;
using win32_reg::ERR_NOT_IMPLEMENTED;
using win32_reg::ERR_UNEXPECTED;
using win32_reg::Failed;

// Lets unique_ptr close the token handle on every return path; unique_ptr does not call its
// deleter for null.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// ConvertSidToStringSidA allocates its text with LocalAlloc, so it must be released with LocalFree
// and not with delete.
struct LocalFreer {
    void operator()(char* text) const { LocalFree(text); }
};
using LocalText = std::unique_ptr<char, LocalFreer>;

}  // namespace

std::optional<std::string> ProcessUserSid() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) {
        return std::nullopt;
    }
    UniqueHandle token(raw);
    DWORD size = 0;
    // This call is expected to fail, as it has no buffer; it serves to learn the size. That is why
    // size is tested and not the return value.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) {
        return std::nullopt;
    }
    // The SID pointer inside TOKEN_USER points into this same buffer, so the buffer must live
    // until the SID has been converted.
    std::vector<std::byte> info(size);
    if (!GetTokenInformation(token.get(), TokenUser, info.data(), size, &size)) {
        return std::nullopt;
    }
    char* text = nullptr;
    if (!ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid, &text)) {
        return std::nullopt;
    }
    // Takes ownership before the copy is made, so the system's text is freed even if building the
    // string throws.
    LocalText owned(text);
    return std::string(owned.get());
}

// Only the full name in the ANSI code page is served. The text and its zero are written
// whole or not at all.
Status TokenStringProperty(ObjectRecord* token, uint32_t propertyId, char* buffer, uint32_t size,
                           int32_t codePage) {
    if (propertyId != PROP_TOKEN_FULL_NAME || codePage != CP_HOST_ANSI) {
        return ERR_NOT_IMPLEMENTED;
    }
    HostState* host = token->host;
    if (Status refusal = host->Refusal(HostObserver::Operation::TokenName); Failed(refusal)) {
        return refusal;
    }
    std::optional<std::string> name;
    if (host->observer != nullptr) {
        name = host->observer->TokenNameOverride();
    }
    if (!name) {
        name = ProcessUserSid();
    }
    if (!name) {
        return ERR_UNEXPECTED;
    }
    if (buffer == nullptr) {
        return ERR_BAD_PARAMETER;
    }
    if (size < name->size() + 1) {
        return ERR_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, name->c_str(), name->size() + 1);
    return 0;
}

// Token objects have no operations of their own, so each position stays a stub. Their name is read
// through GetStringProperty in the system table, which calls TokenStringProperty.
const AnyFn* TokenTable() {
    static const std::array<AnyFn, HOST_TABLE_SIZE> table = StubTable();
    return table.data();
}

}  // namespace tessel
