#include "key_walk.h"

namespace tessel_reg {

std::string TooDeepMessage() {
    return "more than " + std::to_string(tessel::reg::MAX_KEY_DEPTH) +
           " levels below the key walked, where every walk stops";
}

Names Collect(tessel::reg::NameRange range) {
    Names out;
    for (const std::string& name : range) {
        out.names.push_back(name);
    }
    out.failure = range.error();
    return out;
}

}  // namespace tessel_reg
