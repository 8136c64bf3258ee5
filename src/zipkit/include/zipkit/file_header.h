// One entry's header as CZipArchive::GetFileInfo reports it. On its own so that the kit's inner
// parts can pass it around without seeing the archive class.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

struct CZipFileHeader {
    std::string
        m_strName;  // UTF-8 (raw bytes from Unix when not UTF-8), "/" separators, may end in one;
                    // "\" separates too when made by MS-DOS, OS/2 or Windows; holds a NUL where
                    // the stored name does (such an entry is not extracted)
    std::uint32_t m_uAttr = 0;  // Windows-style: 0x10 folder, 0x01 read-only, others as stored
    std::uint64_t m_uUncomprSize = 0;
    std::uint64_t m_uComprSize = 0;
    std::uint16_t m_uMethod = 0;  // 0 stored, 8 Deflate, 12 BZip2, others unsupported
    std::uint32_t m_uCrc32 = 0;
    std::time_t m_tModTime =
        0;  // UTC seconds: the extended timestamp, else the NTFS time, else DOS local time
    std::uint32_t m_uModTimeNanos = 0;  // below the second, from the NTFS time field (0x000A)
    std::uint32_t m_uUnixMode = 0;      // st_mode when made by a Unix system, else 0
    std::uint8_t m_uMadeBy =
        0;  // the host system of "version made by": 0 MS-DOS, 3 Unix, 10 NTFS, ...
    bool m_bEncrypted = false;
    // How an encrypted entry is encrypted: kEncryptionZipCrypto, kEncryptionAes128/192/256, or
    // kEncryptionUnknown for a method the kit cannot decrypt; 0 when it is not encrypted.
    std::uint16_t m_uEncryption = 0;

    static constexpr std::uint16_t kEncryptionZipCrypto = 1;
    static constexpr std::uint16_t kEncryptionAes128 = 0x0101;
    static constexpr std::uint16_t kEncryptionAes192 = 0x0102;
    static constexpr std::uint16_t kEncryptionAes256 = 0x0103;
    static constexpr std::uint16_t kEncryptionUnknown = 0xFFFF;

    bool IsDirectory() const { return (m_uAttr & 0x10) != 0; }
    bool IsSymlink() const;
};
