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
#include <memory>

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

// A merge in two halves, so the long part can run off the GUI thread:
// prepareMerge reads and checks the other file and appends its data to the
// scratch files (it only reads the session, which must take no edits
// meanwhile); commitMerge then adds the entries. A plan dropped without
// being committed cuts the scratch files back.
class MergePlan {
public:
    MergePlan();
    MergePlan(MergePlan&&) noexcept;
    MergePlan& operator=(MergePlan&&) noexcept;
    ~MergePlan();
    // Entries the merge adds (0 once committed).
    size_t entryCount() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
    friend MergePlan prepareMerge(const DocumentSession&, const fs::path&, bool);
    friend size_t commitMerge(DocumentSession&, MergePlan&);
};

// Throws what opentdkfile11 throws, before any entry is added.
MergePlan prepareMerge(const DocumentSession& session, const fs::path& other, bool paste = false);
// Returns the index of the first appended entry; throws CatalogueLimitError
// when the catalogue grew meanwhile, and IoError (the catalogue as it was).
size_t commitMerge(DocumentSession& session, MergePlan& plan);

// Merges `other` into the session; returns the index of the first appended
// entry. Throws MergeRefused ("当前文件要处于可修改模式下才可添加另一文件!",
// "被添加文件的格式不对或被修改过!", "被添加的文件必须是普通打开模式",
// "被添加的文件打开密码和修改密码必须为空!") or CatalogueLimitError
// ("目录数相加超过最大目录数10002,添加失败！"). A failure while copying the
// data (IoError) leaves the scratch files cut back and the catalogue as it was.
size_t opentdkfile11(DocumentSession& session, const fs::path& other, bool paste = false);

}  // namespace tavlo
