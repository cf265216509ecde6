/*
 * Converts a UTF-8 argument to GBK and turns the converter's refusal into a CommandFailed that
 * names the subject.
 */
#include "gbk_argument.h"

#include "command_registry.h"
#include "common/gbk.h"

namespace tdk {

std::string gbkArgument(const std::string& utf8, std::string_view subject) {
    try {
        return tavlo::utf8ToGbkChecked(utf8);
    } catch (const tavlo::GbkUnrepresentable& e) {
        throw CommandFailed(e.messageFor(subject));
    }
}

}  // namespace tdk
