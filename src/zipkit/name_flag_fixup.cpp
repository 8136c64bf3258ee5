#include "name_flag_fixup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "zip_format.h"
#include "zipkit/exceptions.h"

namespace zipkit {

namespace {

using namespace format;

constexpr std::uint16_t kUtf8Flag = 0x0800;

class Archive {
  public:
    explicit Archive(const std::string& path)
        : m_path(path), m_fd(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        if (m_fd < 0) CFileException::ThrowErrno(errno, path);
    }
    ~Archive() { ::close(m_fd); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    std::uint64_t size() const {
        struct stat st;
        if (fstat(m_fd, &st) != 0) CFileException::ThrowErrno(errno, m_path);
        return static_cast<std::uint64_t>(st.st_size);
    }
    void read(std::uint64_t at, unsigned char* out, std::size_t n) const {
        for (std::size_t done = 0; done < n;) {
            const ssize_t r = pread(m_fd, out + done, n - done, static_cast<off_t>(at + done));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) CFileException::ThrowErrno(errno, m_path);
            if (r == 0) damaged();
            done += static_cast<std::size_t>(r);
        }
    }
    void writeFlags(std::uint64_t at, std::uint16_t flags) const {
        const unsigned char bytes[2] = {static_cast<unsigned char>(flags),
                                        static_cast<unsigned char>(flags >> 8)};
        for (;;) {
            const ssize_t r = pwrite(m_fd, bytes, sizeof bytes, static_cast<off_t>(at));
            if (r < 0 && errno == EINTR) continue;
            if (r != static_cast<ssize_t>(sizeof bytes))
                CFileException::ThrowErrno(r < 0 ? errno : EIO, m_path);
            return;
        }
    }
    [[noreturn]] void damaged() const {
        throw CZipException(CZipException::internalError, m_path, 0);
    }

  private:
    std::string m_path;
    int m_fd;
};

}  // namespace

void clearUtf8Flags(const std::string& path, const std::set<std::string>& names) {
    if (names.empty()) return;
    const Archive archive(path);
    const std::uint64_t size = archive.size();
    // We wrote the archive without a comment, so its end record closes the file.
    if (size < kEocdSize) archive.damaged();
    unsigned char end[kEocdSize];
    archive.read(size - kEocdSize, end, sizeof end);
    if (le32(end) != kEocdSig) archive.damaged();
    DirectoryLocation dir = directoryOfEnd(end);
    if (dir.count == 0xFFFF || dir.size == 0xFFFFFFFF || dir.offset == 0xFFFFFFFF) {
        unsigned char locator[kZip64LocatorSize];
        unsigned char end64[kZip64EocdSize];
        if (size < kEocdSize + sizeof locator) archive.damaged();
        archive.read(size - kEocdSize - sizeof locator, locator, sizeof locator);
        if (le32(locator) != kZip64LocatorSig) archive.damaged();
        archive.read(zip64EndOffset(locator), end64, sizeof end64);
        if (le32(end64) != kZip64EocdSig) archive.damaged();
        dir = directoryOfZip64End(end64);
    }
    if (dir.offset > size || dir.size > size - dir.offset) archive.damaged();
    std::vector<unsigned char> records(static_cast<std::size_t>(dir.size));
    archive.read(dir.offset, records.data(), records.size());

    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < dir.count; ++i) {
        if (records.size() - pos < kCentralSize) archive.damaged();
        const unsigned char* h = records.data() + pos;
        if (le32(h) != kCentralSig) archive.damaged();
        const CentralRecord r{h};
        if (records.size() - pos < r.totalSize()) archive.damaged();
        const std::uint16_t flags = r.flags();
        const std::string name(reinterpret_cast<const char*>(r.name()), r.nameLength());
        if ((flags & kUtf8Flag) != 0 && names.count(name) != 0) {
            const CentralSizes sizes = centralSizes(r);
            if (r.localOffset32() == 0xFFFFFFFF && !sizes.complete) archive.damaged();
            const std::uint64_t local = sizes.localOffset;
            unsigned char header[kLocalSize];
            archive.read(local, header, sizeof header);
            if (le32(header) != kLocalSig) archive.damaged();
            archive.writeFlags(local + 6,
                               static_cast<std::uint16_t>(le16(header + 6) & ~kUtf8Flag));
            archive.writeFlags(dir.offset + pos + 8,
                               static_cast<std::uint16_t>(flags & ~kUtf8Flag));
        }
        pos += r.totalSize();
    }
}

}  // namespace zipkit
