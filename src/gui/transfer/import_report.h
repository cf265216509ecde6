#pragma once
// What a batch import tells the user at its end: how many files became
// entries, and each file left out with its reason.

#include <QString>

#include "import_job.h"

namespace tavlo {

// The reason shown for a skipped file.
QString skipReasonText(const SkippedFile& skipped);

// Nothing when every file was imported and the import ran to its end.
QString importReportText(const ImportJobResult& result);

}  // namespace tavlo
