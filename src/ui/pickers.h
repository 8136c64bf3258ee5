#pragma once

namespace ui {

// Every picker opens its file dialog as a child of the main window under one of these names, one
// per kind of selection, so that the open dialog can be found and answered (the tests do).
inline constexpr char kZipPickerName[] = "zipPicker";
inline constexpr char kFilePickerName[] = "filePicker";
inline constexpr char kFolderPickerName[] = "folderPicker";

}  // namespace ui
