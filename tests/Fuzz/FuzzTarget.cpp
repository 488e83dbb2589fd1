// A libFuzzer target around one decoder entry point, chosen by VORAZAR_FUZZ_ENTRY.
#include "Fuzz/DecoderFuzzEntries.h"

#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace Vorazar::DecoderFuzz;

Violation call(Violation (*entry)(QByteArrayView), QByteArrayView data) { return entry(data); }

Violation call(Violation (*entry)(QByteArrayView, const QString &), QByteArrayView data)
{
    static QTemporaryDir folder; // one scratch file for the whole fuzzing process
    return entry(data, folder.filePath(QStringLiteral("scratch.ini")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto broken = call(&VORAZAR_FUZZ_ENTRY, input)) {
        std::fprintf(stderr, "%s\n", qPrintable(*broken));
        std::abort();
    }
    return 0;
}
