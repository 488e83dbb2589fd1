/*
 * Records the calling thread's stack with backtrace, describes each address through dladdr, then
 * walks the loaded ELF objects to list those that carry a build id. Addresses are written as
 * hexadecimal text on both sides, so a frame can be matched to the image whose range holds it.
 */
#include "Features/Analytics/Http/ExceptionStack.h"

#include <QFileInfo>
#include <QVariantMap>

#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace Vorazar {

namespace {

QString hexAddress(std::uintptr_t value)
{
    return QStringLiteral("0x") + QString::number(static_cast<qulonglong>(value), 16);
}

QString mainProgramPath()
{
    // readlink adds no terminating zero, so the returned length bounds the text; a failure gives
    // an empty path.
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? QString::fromLocal8Bit(buffer, static_cast<int>(length)) : QString();
}

// Walks the notes mapped in each PT_NOTE segment and returns the first GNU build id, or an empty
// array.
QByteArray buildIdOf(const dl_phdr_info *info)
{
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &header = info->dlpi_phdr[i];
        if (header.p_type != PT_NOTE)
            continue;
        const auto *cursor = reinterpret_cast<const char *>(info->dlpi_addr + header.p_vaddr);
        const char *const end = cursor + header.p_memsz;
        while (cursor + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) note;
            std::memcpy(&note, cursor, sizeof note);
            const char *name = cursor + sizeof note;
            // Name and descriptor are each padded to 4 bytes: a size of 5 takes up 8, a size of 20
            // stays 20.
            const char *descriptor = name + ((note.n_namesz + 3) & ~3u);
            const char *next = descriptor + ((note.n_descsz + 3) & ~3u);
            if (next > end)
                break;
            // The four compared bytes include the terminating zero of "GNU".
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0)
                return QByteArray(descriptor, static_cast<int>(note.n_descsz));
            cursor = next;
        }
    }
    return {};
}

// Callback of dl_iterate_phdr; returning 0 goes on to the next object, also after one that was
// left out.
int addImage(dl_phdr_info *info, size_t, void *data)
{
    auto *images = static_cast<QVariantList *>(data);
    std::uintptr_t low = std::numeric_limits<std::uintptr_t>::max();
    std::uintptr_t high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        // These are link-time addresses. With low 0x1000, high 0x5000 and a load offset of
        // 0x70000, the image starts at 0x71000 and is 0x4000 long.
        low = std::min<std::uintptr_t>(low, header.p_vaddr);
        high = std::max<std::uintptr_t>(high, header.p_vaddr + header.p_memsz);
    }
    const QString debugId = debugIdFromBuildId(buildIdOf(info));
    if (high == 0 || debugId.isEmpty())
        return 0;
    // The main program is reported with an empty name, so its path comes from /proc.
    const QString path =
        info->dlpi_name && info->dlpi_name[0] ? QString::fromLocal8Bit(info->dlpi_name) : mainProgramPath();
    QVariantMap image
    {
        {QStringLiteral("type"), QStringLiteral("elf")},
            {QStringLiteral("image_addr"), hexAddress(info->dlpi_addr + low)},
            {QStringLiteral("image_vmaddr"), hexAddress(low)},
            {QStringLiteral("image_size"), static_cast<qulonglong>(high - low)}, {QStringLiteral("debug_id"), debugId},
            {QStringLiteral("code_file"), QFileInfo(path).fileName()},
#if defined(__x86_64__)
            {QStringLiteral("arch"), QStringLiteral("x86_64")},
#elif defined(__i386__)
            {QStringLiteral("arch"), QStringLiteral("i386")},
#endif
    };
    images->append(image);
    return 0;
}

} // namespace

QString debugIdFromBuildId(const QByteArray &buildId)
{
    if (buildId.size() < 16)
        return {};
    // Build id bytes 00 01 02 03 04 05 06 07 begin the result as 03020100-0504-0706; the last
    // eight bytes keep their order.
    QByteArray bytes = buildId.left(16);
    std::reverse(bytes.begin(), bytes.begin() + 4);
    std::reverse(bytes.begin() + 4, bytes.begin() + 6);
    std::reverse(bytes.begin() + 6, bytes.begin() + 8);
    const QByteArray hex = bytes.toHex().toUpper();
    return QString::fromLatin1(hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-'
                               + hex.mid(20, 12));
}

ExceptionStack ExceptionStack::current()
{
    ExceptionStack stack;
    void *addresses[128];
    // Innermost call first; callers beyond 128 entries are cut off.
    const int count = backtrace(addresses, 128);
    for (int i = 0; i < count; ++i) {
        const auto address = reinterpret_cast<std::uintptr_t>(addresses[i]);
        QVariantMap frame{{QStringLiteral("instruction_addr"), hexAddress(address)}};
        // dladdr can find the module but no symbol, so each field is tested; an unresolved address
        // still makes a frame.
        Dl_info info{};
        if (dladdr(addresses[i], &info) != 0) {
            if (info.dli_fbase)
                frame.insert(QStringLiteral("image_addr"),
                             hexAddress(reinterpret_cast<std::uintptr_t>(info.dli_fbase)));
            if (info.dli_saddr)
                frame.insert(QStringLiteral("symbol_addr"),
                             hexAddress(reinterpret_cast<std::uintptr_t>(info.dli_saddr)));
            if (info.dli_fname && info.dli_fname[0])
                frame.insert(QStringLiteral("module"), QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName());
        }
        stack.frames.append(frame);
    }
    dl_iterate_phdr(addImage, &stack.debugImages);
    return stack;
}

} // namespace Vorazar
