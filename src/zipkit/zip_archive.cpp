// CZipArchive forwards to the reader or the writer of the archive it opened last; what neither
// has answers as a closed archive does.
#include "zipkit/zip_archive.h"

#include <stdexcept>

#include "zipkit/base/action_notifier.h"
#include "zipkit/base/kit_settings.h"
#include "zipkit/format/name_charset.h"
#include "zipkit/read/archive_reader.h"
#include "zipkit/write/archive_writer.h"

CZipArchive::CZipArchive()
    : m_pNotifier(std::make_unique<zipkit::ActionNotifier>()),
      m_pSettings(std::make_unique<zipkit::KitSettings>()) {}

CZipArchive::~CZipArchive() { Close(afAfterException); }

void CZipArchive::SetCallback(CZipActionCallback* pCallback, int iWhich) {
    m_pNotifier->set(pCallback, iWhich);
}

void CZipArchive::SetSettings(const zipkit::KitSettings& settings) {
    zipkit::checkTunables(settings.tunables);
    *m_pSettings = settings;
}

void CZipArchive::SetPassword(std::string_view password) {
    if (password.empty())
        m_pPassword.reset();
    else
        m_pPassword = std::make_shared<const zipkit::Secret>(password);
    if (m_pReader) m_pReader->setPassword(m_pPassword);
}

void CZipArchive::SetNamesCharset(const std::string& charset) {
    if (!charset.empty() && !zipkit::isKnownCharset(charset))
        throw std::invalid_argument("unknown charset for names: " + charset);
    m_pSettings->namesCharset = charset;
}

void CZipArchive::Open(const std::string& path, int iMode, std::uint64_t uVolumeSize) {
    Close(afAfterException);
    if (uVolumeSize != 0) throw CZipException(CZipException::noVolume, path, 0);
    m_pReader.reset();
    m_pWriter.reset();
    m_strPath = path;
    if (iMode == zipCreate)
        m_pWriter = std::make_unique<zipkit::ArchiveWriter>(path, *m_pNotifier, *m_pSettings);
    else if (iMode == zipOpenReadOnly) {
        m_pReader = std::make_unique<zipkit::ArchiveReader>(path, *m_pNotifier, *m_pSettings);
        m_pReader->setPassword(m_pPassword);
    } else
        throw CZipException(CZipException::internalError, path, 0);
}

bool CZipArchive::IsClosed() const {
    return !(m_pReader && m_pReader->isOpen()) && !(m_pWriter && m_pWriter->isOpen());
}

const std::string& CZipArchive::GetArchivePath() const { return m_strPath; }

int CZipArchive::GetCount() const {
    if (m_pReader) return m_pReader->count();
    return m_pWriter ? m_pWriter->count() : 0;
}

bool CZipArchive::GetFileInfo(CZipFileHeader& info, int index) const {
    return m_pReader && m_pReader->info(info, index);
}

bool CZipArchive::ExtractFile(int index, const std::string& targetFolder, bool bFullPath,
                              const char* lpszNewName,
                              int /*iOverwriteMode: existing items are always replaced*/,
                              std::size_t /*nBufSize: 65536*/) {
    if (!m_pReader) throw CZipException(CZipException::internalError, m_strPath, 0);
    return m_pReader->extractFile(index, targetFolder, bFullPath, lpszNewName);
}

bool CZipArchive::ExtractFile(int index, int targetDir, const std::string& targetFolder,
                              bool bFullPath, const char* lpszNewName) {
    if (!m_pReader) throw CZipException(CZipException::internalError, m_strPath, 0);
    if (targetDir < 0) throw CZipException(CZipException::internalError, targetFolder, 0);
    return m_pReader->extractFile(index, targetFolder, bFullPath, lpszNewName, targetDir);
}

const std::vector<std::string>& CZipArchive::GetSkippedEntries() const {
    static const std::vector<std::string> none;
    return m_pReader ? m_pReader->skipped() : none;
}

void CZipArchive::SetRootPath(const std::string& root) {
    if (m_pWriter) m_pWriter->setRoot(root);
}

std::string CZipArchive::GetRootPath() const {
    return m_pWriter ? m_pWriter->root() : std::string();
}

bool CZipArchive::AddNewFile(const std::string& path, int iComprLevel, bool bFullPath,
                             int iSmartLevel, std::size_t /*nBufSize: blocks are always 65536*/) {
    if (!m_pWriter) throw CZipException(CZipException::internalError, m_strPath, 0);
    return m_pWriter->addFile(path, iComprLevel, bFullPath, iSmartLevel);
}

bool CZipArchive::AddNewFiles(const std::string& dir, ZipArchiveLib::CFileFilter& filter,
                              bool bRecursive, int iComprLevel, bool bSkipInitialPath,
                              int iSmartLevel, std::size_t /*nBufSize: blocks are always 65536*/) {
    if (!m_pWriter) throw CZipException(CZipException::internalError, m_strPath, 0);
    return m_pWriter->addFiles(dir, filter, bRecursive, iComprLevel, bSkipInitialPath, iSmartLevel);
}

void CZipArchive::Close(int iAfterException,
                        bool /*bUpdateTimeStamp: archives are never touched on reading*/) {
    if (m_pReader) m_pReader->close(iAfterException == afNoException);
    if (!m_pWriter) return;
    if (iAfterException == afAfterException)
        m_pWriter->discard();
    else
        m_pWriter->finish();
}
