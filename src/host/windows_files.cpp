// The files and console streams of Windows, through the wide-character Win32 API. Every file is
// read and written as bytes, so outputs hold exactly the bytes the assembler wrote, with the
// same line ends as on any other host; the console streams are written as bytes too.
#include "host/native_file.h"

#include <optional>
#include <windows.h>

namespace zelk {

namespace {

// The largest piece handed to one ReadFile or WriteFile, whose counts are 32 bits wide.
constexpr DWORD largestTransfer = DWORD{1} << 30;

// Names come in the code page of the command line (the C runtime's argv and the source's
// bytes); a name that does not convert names no file.
std::optional<std::wstring> wideName(const std::string& name) {
  if (name.empty() || name.size() > 0x7fff)
    return std::nullopt;
  const int length = static_cast<int>(name.size());
  int needed = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), length, nullptr, 0);
  if (needed <= 0)
    return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), length, wide.data(), needed);
  return wide;
}

// The whole path the system makes of a name: the current directory and drive put in front,
// '/' turned into '\', "." and ".." resolved.
std::optional<std::wstring> fullPath(const std::wstring& name) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD length =
        ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0)
      return std::nullopt;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

// The name to give the system for a file. A name whose whole path fits the classic limit of
// 260 characters goes as written, so that the system resolves it as everywhere (devices such
// as NUL and COM1 included); a longer one goes as its whole path behind the \\?\ prefix, which
// lifts the limit.
std::optional<std::wstring> systemName(const std::string& name) {
  std::optional<std::wstring> wide = wideName(name);
  if (!wide)
    return std::nullopt;
  if (wide->starts_with(LR"(\\?\)"))
    return wide;
  std::optional<std::wstring> full = fullPath(*wide);
  if (!full)
    return std::nullopt;
  if (full->size() < MAX_PATH || full->starts_with(LR"(\\.\)"))
    return wide;
  if (full->starts_with(LR"(\\)"))
    return LR"(\\?\UNC\)" + full->substr(2);
  return LR"(\\?\)" + *full;
}

class WindowsFile final : public NativeFile {
public:
  explicit WindowsFile(HANDLE handle) : handle_(handle) {}
  ~WindowsFile() override { close(); }
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;

  std::size_t read(char* buffer, std::size_t size) override {
    DWORD got = 0;
    DWORD wanted = size < largestTransfer ? static_cast<DWORD>(size) : largestTransfer;
    if (!::ReadFile(handle_, buffer, wanted, &got, nullptr))
      return 0;
    return got;
  }

  bool write(const char* data, std::size_t size) override { return writeAll(handle_, data, size); }

  bool seek(std::uint64_t offset) override {
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
      return false;
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN) != 0;
  }

  bool close() override {
    if (handle_ == INVALID_HANDLE_VALUE)
      return true;
    bool closed = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

  HANDLE handle() const { return handle_; }

  // Writes all of data, in pieces the API can count; false on any failure.
  static bool writeAll(HANDLE handle, const char* data, std::size_t size) {
    while (size > 0) {
      DWORD piece = size < largestTransfer ? static_cast<DWORD>(size) : largestTransfer;
      DWORD written = 0;
      if (!::WriteFile(handle, data, piece, &written, nullptr) || written == 0)
        return false;
      data += written;
      size -= written;
    }
    return true;
  }

private:
  HANDLE handle_;
};

// A file on a disk (not a console, a printer port, a pipe or NUL), and not a directory.
bool isDiskFile(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  return ::GetFileType(handle) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(handle, &information) != 0 &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Opens an existing file, letting others read and write it meanwhile, as on a POSIX system.
HANDLE openExisting(const std::wstring& path, DWORD access) {
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

bool writeStandard(StandardStream stream, const char* data, std::size_t size) {
  HANDLE handle =
      ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
    return false;
  return WindowsFile::writeAll(handle, data, size);
}

std::unique_ptr<NativeFile> openNativeRead(const std::string& name) {
  std::optional<std::wstring> path = systemName(name);
  if (!path)
    return nullptr;
  HANDLE handle = openExisting(*path, GENERIC_READ);
  if (handle == INVALID_HANDLE_VALUE)
    return nullptr;
  auto file = std::make_unique<WindowsFile>(handle);
  if (!isDiskFile(handle))
    return nullptr;
  return file;
}

// Opened or made without emptying it first, so that a device (NUL, a serial port an EPROM
// programmer listens on) is written as it is; a file on a disk is emptied once it is open.
std::unique_ptr<NativeFile> createNative(const std::string& name) {
  std::optional<std::wstring> path = systemName(name);
  if (!path)
    return nullptr;
  HANDLE handle = ::CreateFileW(path->c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return nullptr;
  auto file = std::make_unique<WindowsFile>(handle);
  if (::GetFileType(handle) == FILE_TYPE_DISK && !::SetEndOfFile(handle))
    return nullptr;
  return file;
}

bool isNativeRegularFile(const std::string& name) {
  std::optional<std::wstring> path = systemName(name);
  if (!path)
    return false;
  HANDLE handle = openExisting(*path, FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  bool regular = isDiskFile(handle);
  ::CloseHandle(handle);
  return regular;
}

void removeNativeFile(const std::string& name) {
  if (std::optional<std::wstring> path = systemName(name))
    ::DeleteFileW(path->c_str());
}

} // namespace zelk
