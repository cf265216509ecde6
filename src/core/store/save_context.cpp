#include "store/save_context.h"

#include <cstdio>
#include <ctime>

namespace tavlo {

std::string SaveContext::today() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];  // room for any int fields, so nothing can be cut
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

const SaveContext& defaultSaveContext() {
    static const SaveContext context;
    return context;
}

}  // namespace tavlo
