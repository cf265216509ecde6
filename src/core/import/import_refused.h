#pragma once
// A file a batch import refuses before anything is added to the document.

#include "common/error.h"

namespace tavlo {

// what() is the message for the user (UTF-8, Chinese), naming the file.
class ImportRefused : public TavloError {
public:
    using TavloError::TavloError;
};

}  // namespace tavlo
