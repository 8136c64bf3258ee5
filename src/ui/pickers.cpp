#include "ui/tamberlo_dlg.h"

std::string CTamberloDlg::PickZipFileShell() { return {}; }
std::string CTamberloDlg::PickFileOrFolderShell(bool) { return {}; }
std::string CTamberloDlg::PickZipFileLegacy() { return {}; }
std::string CTamberloDlg::PickFileLegacy() { return {}; }
std::string CTamberloDlg::PickFolderLegacy() { return {}; }

void CTamberloDlg::OnBnClickedSelectZip() {
    const std::string path = m_bWin7OrLater ? PickZipFileShell() : PickZipFileLegacy();
    if (!path.empty()) ShowSelection(path, kUnzipColor);
}

void CTamberloDlg::OnBnClickedSelectFile() {
    const std::string path = m_bWin7OrLater ? PickFileOrFolderShell(true) : PickFileLegacy();
    if (!path.empty()) ShowSelection(path, kZipColor);
}

void CTamberloDlg::OnBnClickedSelectFolder() {
    const std::string path = m_bWin7OrLater ? PickFileOrFolderShell(false) : PickFolderLegacy();
    if (!path.empty()) ShowSelection(path, kZipColor);
}
