#include "core/byte_buffer.h"

#include <sys/mman.h>
#include <algorithm>
#include <cstdlib>
#include <new>

namespace tessary {
namespace {

constexpr std::size_t kHugePage = 2 * 1024 * 1024;

std::uint8_t* allocate(std::size_t capacity) {
    if (capacity == 0) return nullptr;
    // Large buffers are aligned to 2 MiB and offered to the kernel's huge pages: far fewer
    // page faults when the file is read in.
    const std::size_t alignment = capacity >= kHugePage ? kHugePage : alignof(std::max_align_t);
    const std::size_t rounded = (capacity + alignment - 1) / alignment * alignment;
    void* memory = std::aligned_alloc(alignment, rounded);
    if (!memory) throw std::bad_alloc();
    if (alignment == kHugePage) ::madvise(memory, rounded, MADV_HUGEPAGE);
    return static_cast<std::uint8_t*>(memory);
}

}  // namespace

void ByteBuffer::Free::operator()(std::uint8_t* memory) const noexcept { std::free(memory); }

ByteBuffer::ByteBuffer(std::span<const std::uint8_t> bytes) {
    resize(bytes.size());
    std::copy(bytes.begin(), bytes.end(), begin());
}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) {
    if (this != &other) *this = ByteBuffer(other);
    return *this;
}

void ByteBuffer::resize(std::size_t size) {
    if (size > m_capacity) {
        std::unique_ptr<std::uint8_t[], Free> grown(allocate(size));
        std::copy(begin(), end(), grown.get());
        m_data = std::move(grown);
        m_capacity = size;
    }
    m_size = size;
}

bool operator==(const ByteBuffer& a, const ByteBuffer& b) { return std::ranges::equal(a, b); }

bool operator==(const ByteBuffer& a, const std::vector<std::uint8_t>& b) { return std::ranges::equal(a, b); }

}  // namespace tessary
