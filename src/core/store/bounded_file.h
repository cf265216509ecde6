#pragma once
// A file opened for reading within fixed bounds: every read names what it
// reads, and a read that would leave the bounds is a FormatError before any
// memory is allocated for it.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/bytes.h"

namespace tavlo {

namespace fs = std::filesystem;

class BoundedFile {
public:
    // Bounds [begin, end); end 0 = the end of the file. IoError when the file
    // cannot be opened, FormatError when the bounds lie outside it.
    BoundedFile(const fs::path& path, uint64_t begin = 0, uint64_t end = 0);

    uint64_t begin() const { return m_begin; }
    uint64_t end() const { return m_end; }
    uint64_t fileSize() const { return m_fileSize; }
    const fs::path& path() const { return m_path; }

    // Throws FormatError("<what> runs past the end of the document") when
    // [position, position + count) is not inside the bounds.
    void require(uint64_t position, uint64_t count, const std::string& what) const;
    Bytes read(uint64_t position, uint64_t count, const std::string& what);
    void readInto(uint64_t position, uint8_t* out, uint64_t count, const std::string& what);

private:
    fs::path m_path;
    std::ifstream m_in;
    uint64_t m_begin = 0;
    uint64_t m_end = 0;
    uint64_t m_fileSize = 0;
};

}  // namespace tavlo
