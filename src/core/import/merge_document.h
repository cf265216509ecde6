#pragma once
// Merge import (`opentdkfile11`): every entry of another document file is
// appended to the open one, its top-level entries after the last top-level
// entry. The same merge pastes a copied sub-tree (the paste flag).
//
// Every size is taken from the other file's header and checked against the
// file before anything is appended: a file whose sections do not fit is
// refused like a damaged one, and the open document stays as it was.

#include <cstddef>
#include <filesystem>

#include "common/error.h"

namespace tavlo {

namespace fs = std::filesystem;

class DocumentSession;

// A merge refused with one of the system's messages (what(), UTF-8); the open
// document is unchanged.
class MergeRefused : public TavloError {
public:
    using TavloError::TavloError;
};

// Merges `other` into the session; returns the index of the first appended
// entry. Throws MergeRefused ("当前文件要处于可修改模式下才可添加另一文件!",
// "被添加文件的格式不对或被修改过!", "被添加的文件必须是普通打开模式",
// "被添加的文件打开密码和修改密码必须为空!") or CatalogueLimitError
// ("目录数相加超过最大目录数10002,添加失败！"). A failure while copying the
// data (IoError) leaves the scratch files cut back and the catalogue as it was.
size_t opentdkfile11(DocumentSession& session, const fs::path& other, bool paste = false);

}  // namespace tavlo
