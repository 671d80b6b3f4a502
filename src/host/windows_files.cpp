// The files and console streams of Windows, through the wide-character Win32 API. Every file is
// read and written as bytes, so outputs hold exactly the bytes the assembler wrote, with the
// same line ends as on any other host; the console streams are written as bytes too.
#include "host/native_file.h"

#include <algorithm>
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

// The text that a call of the API puts into a buffer it is given, which it says is too short by
// asking for a larger one; nothing when the call fails.
template <typename Call> std::optional<std::wstring> wideResult(Call&& call) {
  std::wstring text(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = call(text.data(), static_cast<DWORD>(text.size()));
    if (length == 0)
      return std::nullopt;
    if (length < text.size()) {
      text.resize(length);
      return text;
    }
    text.resize(length);
  }
}

// The whole path the system makes of a name: the current directory and drive put in front,
// '/' turned into '\', "." and ".." resolved.
std::optional<std::wstring> fullPath(const std::wstring& name) {
  return wideResult([&](wchar_t* buffer, DWORD size) {
    return ::GetFullPathNameW(name.c_str(), size, buffer, nullptr);
  });
}

// A whole path behind the \\?\ prefix, which lifts the classic limit of 260 characters; the
// system then takes it as it is, so it must be whole and resolved already.
std::wstring unlimitedPath(const std::wstring& full) {
  if (full.starts_with(LR"(\\?\)") || full.starts_with(LR"(\\.\)"))
    return full;
  if (full.starts_with(LR"(\\)"))
    return LR"(\\?\UNC\)" + full.substr(2);
  return LR"(\\?\)" + full;
}

// The name to give the system for a file. A name whose whole path fits the classic limit of
// 260 characters goes as written, so that the system resolves it as everywhere (devices such
// as NUL and COM1 included); a longer one goes as its whole path behind the \\?\ prefix.
std::optional<std::wstring> systemName(const std::string& name) {
  std::optional<std::wstring> wide = wideName(name);
  if (!wide)
    return std::nullopt;
  if (wide->starts_with(LR"(\\?\)"))
    return wide;
  std::optional<std::wstring> full = fullPath(*wide);
  if (!full)
    return std::nullopt;
  if (full->size() < MAX_PATH)
    return wide;
  return unlimitedPath(*full);
}

// What identifies the open file of handle: its volume, its index there, size and last write.
std::optional<FileIdentity> identityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (handle == INVALID_HANDLE_VALUE || ::GetFileInformationByHandle(handle, &information) == 0)
    return std::nullopt;
  auto wide = [](DWORD high, DWORD low) { return std::uint64_t{high} << 32 | low; };
  return FileIdentity{information.dwVolumeSerialNumber,
                      wide(information.nFileIndexHigh, information.nFileIndexLow),
                      wide(information.nFileSizeHigh, information.nFileSizeLow),
                      static_cast<std::int64_t>(wide(information.ftLastWriteTime.dwHighDateTime,
                                                     information.ftLastWriteTime.dwLowDateTime))};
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

  bool commit() override { return true; }

  std::optional<FileIdentity> identity() override { return identityOf(handle_); }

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

// The file system finds names without regard to case itself: the name as written opens the
// file, in any tool.
std::optional<std::string> foundNativeName(const std::string& name) {
  if (openNativeRead(name) == nullptr)
    return std::nullopt;
  return name;
}

// A console shows colours when it interprets escape sequences.
bool showsColor(StandardStream stream) {
  HANDLE handle =
      ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode) &&
         (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

std::optional<std::size_t> readStandardInput(char* buffer, std::size_t size) {
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (input == INVALID_HANDLE_VALUE || input == nullptr)
    return 0;
  // A console is read once something has been typed; a line is then read whole.
  DWORD events = 0;
  if (::GetFileType(input) == FILE_TYPE_CHAR && ::GetNumberOfConsoleInputEvents(input, &events) &&
      events == 0)
    return std::nullopt;
  DWORD got = 0;
  auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 16));
  // A pipe whose writer has gone ends the input.
  if (!::ReadFile(input, buffer, wanted, &got, nullptr))
    return 0;
  return got;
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

namespace {

// The replacement of a file on a disk while it is written: a new file with a hidden name beside
// the target, moved over the target when committed and deleted otherwise.
class WindowsReplacement final : public NativeFile {
public:
  WindowsReplacement(HANDLE handle, std::wstring target, std::wstring named)
      : file_(handle), target_(std::move(target)), named_(std::move(named)) {}
  ~WindowsReplacement() override {
    file_.close();
    if (!named_.empty())
      ::DeleteFileW(named_.c_str());
  }
  WindowsReplacement(const WindowsReplacement&) = delete;
  WindowsReplacement& operator=(const WindowsReplacement&) = delete;

  std::size_t read(char*, std::size_t) override { return 0; }
  bool write(const char* data, std::size_t size) override { return file_.write(data, size); }
  bool seek(std::uint64_t) override { return false; }
  bool close() override { return file_.close(); }

  bool commit() override {
    if (named_.empty() ||
        ::MoveFileExW(named_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING) == 0)
      return false;
    named_.clear();
    return true;
  }

  std::optional<FileIdentity> identity() override { return file_.identity(); }

private:
  WindowsFile file_;
  std::wstring target_;
  std::wstring named_;
};

// The path of the file that handle has open, at the end of any links that led to it.
std::optional<std::wstring> finalPath(HANDLE handle) {
  return wideResult([&](wchar_t* buffer, DWORD size) {
    return ::GetFinalPathNameByHandleW(handle, buffer, size,
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
}

// Where a name leads for writing: the file at the end of its links when it exists (with its
// identity), else the name's whole path; a device when it exists and is not on a disk.
struct OutputPlace {
  std::wstring path;
  bool exists = false;
  bool device = false;
  std::optional<FileIdentity> identity;
};

std::optional<OutputPlace> outputPlace(const std::string& name) {
  std::optional<std::wstring> path = systemName(name);
  if (!path)
    return std::nullopt;
  OutputPlace place;
  HANDLE handle = openExisting(*path, FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) {
    // A directory does not open this way; it is no place for a file.
    DWORD attributes = ::GetFileAttributesW(path->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return std::nullopt;
    // Whole and behind the prefix, so that neither the replacement's longer name beside it nor
    // the target runs into the limit of 260 characters.
    std::optional<std::wstring> full = fullPath(*path);
    if (!full)
      return std::nullopt;
    place.path = unlimitedPath(*full);
    return place;
  }
  place.exists = true;
  place.device = !isDiskFile(handle);
  place.identity = identityOf(handle);
  std::optional<std::wstring> final = place.device ? std::nullopt : finalPath(handle);
  ::CloseHandle(handle);
  place.path = final ? *final : *path;
  return place;
}

// Opens the replacement of the file on a disk at place, beside it, with a name no other run
// takes: the process number and an attempt number.
std::unique_ptr<NativeFile> openReplacement(const OutputPlace& place) {
  const std::size_t slash = place.path.find_last_of(L"\\/");
  const std::wstring directory =
      slash == std::wstring::npos ? L"" : place.path.substr(0, slash + 1);
  // The target's name is cut to 200 characters here, so that a target whose name nearly fills
  // the 255 characters a name may have still gets a replacement.
  const std::wstring base =
      (slash == std::wstring::npos ? place.path : place.path.substr(slash + 1)).substr(0, 200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring named = directory + L"." + base + L"." + std::to_wstring(::GetCurrentProcessId()) +
                         L"." + std::to_wstring(attempt) + L".tmp";
    HANDLE handle = ::CreateFileW(named.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
      return std::make_unique<WindowsReplacement>(handle, place.path, named);
    if (::GetLastError() != ERROR_FILE_EXISTS)
      return nullptr;
  }
  return nullptr;
}

} // namespace

// A file on a disk is written as a replacement; a device (NUL, a serial port an EPROM programmer
// listens on) is opened and written as it is.
std::unique_ptr<NativeFile> createNative(const std::string& name, NativeOutputs&) {
  std::optional<OutputPlace> place = outputPlace(name);
  if (!place)
    return nullptr;
  if (!place->device)
    return openReplacement(*place);
  HANDLE handle = ::CreateFileW(place->path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return nullptr;
  return std::make_unique<WindowsFile>(handle);
}

bool sameNativeFile(const std::string& first, const std::string& second) {
  std::optional<OutputPlace> a = outputPlace(first);
  std::optional<OutputPlace> b = outputPlace(second);
  if (!a || !b || a->exists != b->exists || a->device || b->device)
    return false;
  if (a->exists)
    return a->identity && b->identity && a->identity->device == b->identity->device &&
           a->identity->file == b->identity->file;
  // Two new names: the same whole path, without regard to case as the file system compares.
  return ::CompareStringOrdinal(a->path.c_str(), static_cast<int>(a->path.size()), b->path.c_str(),
                                static_cast<int>(b->path.size()), TRUE) == CSTR_EQUAL;
}

} // namespace zelk
