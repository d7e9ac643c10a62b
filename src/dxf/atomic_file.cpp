/*
 * Reads whole files into memory or maps them, and replaces a file in steps that leave the old
 * content in place until the new content is complete. Opening through C streams goes by openFile,
 * so UTF-8 paths work on Windows too. viewWholeFile tries a mapping first and falls back to
 * readWholeFile; releaseBefore then gives back pages of such a mapping as a reader moves forward.
 * Saving runs in a fixed order: write a sibling file, flush it to disk, check its size, keep the
 * old file as a backup, rename.
 */
#include "dxf/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dxf {

namespace fs = std::filesystem;

static std::string reason(int err) {
    return std::generic_category().message(err);
}

std::FILE* openFile(const std::string& path, const char* mode) {
#ifdef _WIN32
    auto wide = [](const char* text) {
        std::wstring out;
        // The length -1 makes the count include the terminating null: "a.dxf" gives 6, and 5
        // characters remain after the pop. Invalid UTF-8 gives 0 and so an empty name.
        const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
        if (n <= 0) return out;
        out.resize(static_cast<std::size_t>(n));
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out.data(), n);
        out.pop_back();  // its terminating null
        return out;
    };
    const std::wstring name = wide(path.c_str());
    if (name.empty()) {
        errno = path.empty() ? ENOENT : EILSEQ;
        return nullptr;
    }
    return ::_wfopen(name.c_str(), wide(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

std::string readWholeFile(const std::string& path) {
    std::FILE* f = openFile(path, "rb");
    if (!f) throw std::runtime_error("cannot open " + path + ": " + reason(errno));
    std::string data;
    std::error_code ec;
    const auto size = fs::file_size(fs::u8path(path), ec);
    // The size is only a hint to avoid regrowth; the loop reads until fread returns 0, so a file
    // of unknown or changing size is still read to its end.
    if (!ec) data.reserve(static_cast<std::size_t>(size));
    char buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    // Taken before fclose, which may overwrite errno.
    const int err = errno;
    std::fclose(f);
    if (failed) throw std::runtime_error("cannot read " + path + ": " + reason(err));
    return data;
}

FileView viewWholeFile(const std::string& path) {
#ifndef _WIN32
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + reason(errno));
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const auto size = static_cast<std::size_t>(st.st_size);
        // A mapping stays valid after its descriptor is closed, so fd is not kept. If mapping
        // fails, the fallback below opens the path again.
        void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (at != MAP_FAILED) {
            ::madvise(at, size, MADV_SEQUENTIAL);
            std::shared_ptr<const void> owner(
                at, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
            return {std::string_view(static_cast<const char*>(at), size), std::move(owner), true};
        }
    } else {
        ::close(fd);
    }
#endif
    // Not mappable (empty, not a regular file) or no mapping here: read as a whole.
    auto data = std::make_shared<const std::string>(readWholeFile(path));
    // The view points into the string that the shared owner holds; moving that string elsewhere
    // could leave the view dangling.
    return {std::string_view(*data), data, false};
}

void releaseBefore(const FileView& file, std::size_t end, std::size_t from) {
#ifndef _WIN32
    // Bytes read into memory are left alone: they would be lost.
    if (!file.mapped) return;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Both ends round down to whole pages. With 4096-byte pages, from 5000 and end 13000 release
    // bytes 4096 to 12288: the page holding `end` is still being read, and the one holding `from`
    // was held back last time for the same reason.
    const std::size_t first = (from / page) * page;
    const std::size_t last = (std::min(end, file.bytes.size()) / page) * page;
    if (last > first)
        ::madvise(const_cast<char*>(file.bytes.data()) + first, last - first, MADV_DONTNEED);
#else
    (void)file;
    (void)end;
    (void)from;
#endif
}

void saveAtomically(const std::string& path, std::string_view content) {
    const fs::path target = fs::u8path(path);
    const fs::path temp = fs::u8path(path + ".pinmark-new");
    const fs::path backup = fs::u8path(path + ".bak");
    // Always throws, so the code after a call to it relies on not being reached.
    auto fail = [&](const std::string& why) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw SaveError("cannot save " + path + ": " + why);
    };

    // A write-protected drawing is not saved over (the folder may still allow a rename).
    {
        std::error_code ec;
        const auto st = fs::status(target, ec);
        if (!ec && fs::is_regular_file(st) &&
            (st.permissions() & fs::perms::owner_write) == fs::perms::none)
            throw SaveError("cannot save " + path + ": the file is read-only");
    }
    std::FILE* f = openFile(path + ".pinmark-new", "wb");
    if (!f) fail(reason(errno));
    std::size_t written = 0;
    while (written < content.size()) {
        const std::size_t n = std::fwrite(content.data() + written, 1, content.size() - written, f);
        if (n == 0) break;
        written += n;
    }
    int err = errno;
    bool ok = written == content.size() && std::fflush(f) == 0;
    if (!ok && err == 0) err = errno;
#ifdef _WIN32
    // fflush only hands the data to the system; this forces it to disk before the rename can make
    // it the current file.
    ok = ok && _commit(_fileno(f)) == 0;
#else
    ok = ok && ::fsync(fileno(f)) == 0;
#endif
    if (!ok && err == 0) err = errno;
    // The stream is closed even after a failure, but a close error counts only when nothing failed
    // earlier, so the first reason is the one reported.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) fail(reason(err ? err : EIO));

    // The new file must be there in full before the old one is touched.
    std::error_code ec;
    const auto size = fs::file_size(temp, ec);
    if (ec || size != content.size()) fail("the new file is incomplete");

    if (fs::exists(target, ec)) {
        // A hard link cannot be created over an existing name, so the older backup goes first.
        fs::remove(backup, ec);
        ec.clear();
        // Until the rename both names refer to the same old file, so the target path never goes
        // missing; afterwards only the backup name does. Where links are not supported, a copy is
        // made.
        fs::create_hard_link(target, backup, ec);
        if (ec) {
            ec.clear();
            fs::copy_file(target, backup, fs::copy_options::overwrite_existing, ec);
            if (ec) fail("cannot keep the previous file as " + path + ".bak: " + ec.message());
        }
    }
    fs::rename(temp, target, ec);
    if (ec) fail(ec.message());
}

}  // namespace dxf
