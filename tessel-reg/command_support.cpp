#include "commands.h"
#include "encoding.h"
#include "root_path.h"

namespace tessel_reg {

std::string ShownPath(const PathArgument& path) {
    return Utf8FromWide(WithoutTrailingBackslash(std::wstring_view(path.given)));
}

ObjectOptions ExistenceCheckOptions(const ObjectOptions& options) {
    ObjectOptions check = options;
    check.readOnly = true;
    check.clean = false;
    return check;
}

}  // namespace tessel_reg
