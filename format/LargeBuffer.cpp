#include "format/LargeBuffer.h"

#include <cstdint>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace forge {

void preferHugePages(QByteArray &buffer)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;
    const qsizetype room = buffer.capacity();
    if (room < qsizetype(8 * HugePage))
        return;
    // The whole huge pages inside the buffer's room.
    const auto begin = (reinterpret_cast<std::uintptr_t>(buffer.data()) + HugePage - 1) & ~(HugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(buffer.data()) + std::uintptr_t(room)) & ~(HugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE); // advice only: a refusal changes nothing
#else
    Q_UNUSED(buffer);
#endif
}

} // namespace forge
