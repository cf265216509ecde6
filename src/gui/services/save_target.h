#pragma once
// Choosing a file to save to. The desktop's save dialog checks for an
// existing file under the name as typed; a name that gets its extension only
// afterwards was never checked, so the check is made here for the name that
// is really written.

#include <QString>
#include <functional>

#include "platform_services.h"

namespace tavlo {

// Adds the extension a typed name lacks (the name as written).
using NameCompletion = std::function<QString(const QString& typed)>;

// Completion that appends `extension` (".tdk") unless the name already ends
// with it (any letter case).
NameCompletion appendUnlessEndsWith(const QString& extension);
// Completion that appends `extension` only to a name without any suffix.
NameCompletion appendWhenNoSuffix(const QString& extension);

// The save dialog, then the completed name; when completing changed the name
// and a file of that name exists, the user is asked before it is replaced
// ("No" shows the dialog again). Empty when the user cancels.
QString chooseSaveTarget(UserPrompts& prompts, const QString& title, const QString& filter,
                         const QString& folder, const NameCompletion& complete);

}  // namespace tavlo
