// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/posix/FilePages.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace dorvo {
namespace {

const std::size_t kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
// Far enough apart that the kernel's fault-around (64 KiB) never maps one page together with the other.
constexpr std::size_t kApart = 64;
constexpr std::size_t kPages = 4 * kApart;

// A file of kPages pages, page n filled with the byte n % 251 + 1, unlinked once mapped.
class PagedFile {
public:
    PagedFile() {
        std::string name = ::testing::TempDir() + "dorvo-file-pages-XXXXXX";
        fd_ = mkstemp(name.data());
        EXPECT_GE(fd_, 0);
        unlink(name.c_str());
        std::vector<unsigned char> page(kPage);
        for (std::size_t n = 0; n < kPages; ++n) {
            std::fill(page.begin(), page.end(), expected(n));
            EXPECT_EQ(write(fd_, page.data(), kPage), static_cast<ssize_t>(kPage));
        }
        fsync(fd_);
    }
    ~PagedFile() { close(fd_); }
    PagedFile(const PagedFile&) = delete;
    PagedFile& operator=(const PagedFile&) = delete;

    unsigned char* map(int protection, int sharing = MAP_PRIVATE) const {
        void* at = mmap(nullptr, kPages * kPage, protection, sharing, fd_, 0);
        EXPECT_NE(at, MAP_FAILED);
        return static_cast<unsigned char*>(at);
    }
    static unsigned char expected(std::size_t n) { return static_cast<unsigned char>(n % 251 + 1); }

private:
    int fd_ = -1;
};

// Whether this process has the page at `address` mapped in, read from pagemap on its own.
bool resident(const void* address) {
    int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    std::uint64_t entry = 0;
    const off_t at = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(address) / kPage * sizeof(entry));
    const bool read = pagemap >= 0 && pread(pagemap, &entry, sizeof(entry), at) == sizeof(entry);
    if (pagemap >= 0) {
        close(pagemap);
    }
    return read && (entry >> 63) != 0;
}

unsigned char touch(const unsigned char* page) {
    return *static_cast<const volatile unsigned char*>(page);
}

TEST(FilePagesTest, PagesTouchedAfterTheSnapshotGoAndThoseBeforeStay) {
    PagedFile file;
    const unsigned char* pages = file.map(PROT_READ);
    const unsigned char* before = pages;
    const unsigned char* after = pages + kApart * kPage;
    ASSERT_EQ(touch(before), PagedFile::expected(0));
    FilePages snapshot = FilePages::snapshot();
    ASSERT_FALSE(snapshot.empty());
    ASSERT_EQ(touch(after), PagedFile::expected(kApart));
    ASSERT_TRUE(resident(after));

    EXPECT_GE(snapshot.dropTouchedSince(), kPage);

    EXPECT_TRUE(resident(before));
    EXPECT_FALSE(resident(after));
    // Read again, the dropped page is the file's page as before.
    EXPECT_EQ(touch(after), PagedFile::expected(kApart));
    EXPECT_EQ(touch(after + kPage - 1), PagedFile::expected(kApart));
    munmap(const_cast<unsigned char*>(pages), kPages * kPage);
}

TEST(FilePagesTest, AMappingMadeAfterTheSnapshotGoesWhole) {
    PagedFile file;
    FilePages snapshot = FilePages::snapshot();
    const unsigned char* pages = file.map(PROT_READ);
    for (std::size_t n = 0; n < kPages; n += kApart) {
        ASSERT_EQ(touch(pages + n * kPage), PagedFile::expected(n));
    }

    snapshot.dropTouchedSince();

    for (std::size_t n = 0; n < kPages; n += kApart) {
        EXPECT_FALSE(resident(pages + n * kPage)) << "page " << n;
        EXPECT_EQ(touch(pages + n * kPage), PagedFile::expected(n));
    }
    munmap(const_cast<unsigned char*>(pages), kPages * kPage);
}

// What the process wrote into a private mapping of a file exists nowhere else: such pages are never dropped,
// whether the mapping is still writable or was made read-only after the write (as the loader does with
// relocated data).
TEST(FilePagesTest, PagesTheProcessWroteAreNeverDropped) {
    PagedFile file;
    FilePages snapshot = FilePages::snapshot();
    unsigned char* writable = file.map(PROT_READ | PROT_WRITE);
    unsigned char* sealed = file.map(PROT_READ | PROT_WRITE);
    writable[0] = 0xEE;
    sealed[kApart * kPage] = 0xDD;
    ASSERT_EQ(mprotect(sealed, kPages * kPage, PROT_READ), 0);

    snapshot.dropTouchedSince();

    EXPECT_EQ(writable[0], 0xEE);
    EXPECT_EQ(sealed[kApart * kPage], 0xDD);
    EXPECT_EQ(writable[1], PagedFile::expected(0));
    munmap(writable, kPages * kPage);
    munmap(sealed, kPages * kPage);
}

// A read-only shared mapping (fontconfig maps its caches so) holds nothing of the process's own: its pages go
// like a library's, and read again they are the file's.
TEST(FilePagesTest, ReadOnlySharedMappingsGoToo) {
    PagedFile file;
    FilePages snapshot = FilePages::snapshot();
    const unsigned char* pages = file.map(PROT_READ, MAP_SHARED);
    ASSERT_EQ(touch(pages + kApart * kPage), PagedFile::expected(kApart));
    ASSERT_TRUE(resident(pages + kApart * kPage));

    EXPECT_GE(snapshot.dropTouchedSince(), kPage);

    EXPECT_FALSE(resident(pages + kApart * kPage));
    EXPECT_EQ(touch(pages + kApart * kPage), PagedFile::expected(kApart));
    munmap(const_cast<unsigned char*>(pages), kPages * kPage);
}

} // namespace
} // namespace dorvo
