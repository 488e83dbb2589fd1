/*
 * Reduces an exception report to values that are known in advance or match a strict format.
 * sanitizedProperties() builds a new map instead of editing its input: the texts come from the
 * failure named by the error code, and stack frames and debug images are copied field by field
 * through the helpers. Frames must be handled before images, because the image addresses of the
 * surviving frames decide which images are kept. A bad mandatory field rejects the report, frame
 * or image it belongs to, while a bad optional field is just dropped.
 */
#include "Features/Analytics/AnalyticsErrorTracking.h"

#include "Features/Analytics/AnalyticsUuidText.h"
#include "Features/Analytics/ProductAnalyticsSdk.h"

#include <QSet>
#include <QVariantList>

namespace Vorazar {

namespace AnalyticsErrorTracking {

namespace {

// The address text as it stands: "0x" and 1 to 16 hexadecimal digits.
std::optional<QString> address(const QVariant &value)
{
    // The type is checked first because QVariant would turn a number into decimal text, which is
    // not the format expected here.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    // The bounds are the two prefix characters plus 1 to 16 digits, enough for 64 bits: "0x" alone
    // is too short at 2, and "0X1f" fails on the capital X.
    if (text.size() < 3 || text.size() > 18 || !text.startsWith(QLatin1String("0x")))
        return std::nullopt;
    for (qsizetype index = 2; index < text.size(); ++index) {
        const char16_t c = text.at(index).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    }
    // The case of the digits is kept, which matters later: frames and images are matched by this
    // text, so "0xAB" and "0xab" count as different addresses.
    return text;
}

const QSet<QString> &applicationNameSet()
{
    // The two iterators come from separate calls, so applicationImageNames() must keep returning a
    // reference to one static list; a list returned by value would give iterators into two
    // different objects.
    static const QSet<QString> names(applicationImageNames().cbegin(), applicationImageNames().cend());
    return names;
}

const QSet<QString> &systemNameSet()
{
    static const QSet<QString> names(systemImageNames().cbegin(), systemImageNames().cend());
    return names;
}

// The last path component when it names a known image.
std::optional<QString> recognizedImageName(const QVariant &path)
{
    if (path.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = path.toString();
    // Without a slash lastIndexOf() gives -1, so mid(0) keeps the whole text. "/usr/lib/libc.so.6"
    // becomes "libc.so.6", and the directories, which may contain a user name, are dropped.
    const QString name = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
    if (applicationNameSet().contains(name) || systemNameSet().contains(name))
        return name;
    return std::nullopt;
}

// Only the instruction address is mandatory. A frame from an unknown library survives with its
// addresses but without a name.
std::optional<QVariantMap> sanitizedFrame(const QVariantMap &frame)
{
    const auto instruction = address(frame.value(QStringLiteral("instruction_addr")));
    if (!instruction)
        return std::nullopt;
    // in_app starts as false and the value in the incoming frame is never read; only a recognized
    // application image sets it to true below.
    QVariantMap result{{QStringLiteral("instruction_addr"), *instruction},
                       {QStringLiteral("platform"), QStringLiteral("apple")},
                       {QStringLiteral("in_app"), false}};
    for (const auto &key : {QStringLiteral("image_addr"), QStringLiteral("symbol_addr")}) {
        if (const auto value = address(frame.value(key)))
            result.insert(key, *value);
    }
    // "package" is consulted only when "module" is not a string; an unrecognized module name does
    // not lead to a second try. If neither is a string, name stays invalid and
    // recognizedImageName() rejects it by type.
    QVariant name;
    if (frame.value(QStringLiteral("module")).typeId() == QMetaType::QString)
        name = frame.value(QStringLiteral("module"));
    else if (frame.value(QStringLiteral("package")).typeId() == QMetaType::QString)
        name = frame.value(QStringLiteral("package"));
    if (const auto recognized = recognizedImageName(name)) {
        result.insert(QStringLiteral("module"), *recognized);
        result.insert(QStringLiteral("package"), *recognized);
        result.insert(QStringLiteral("in_app"), applicationNameSet().contains(*recognized));
    }
    return result;
}

std::optional<QVariantMap> sanitizedImage(const QVariantMap &image)
{
    const auto imageAddress = address(image.value(QStringLiteral("image_addr")));
    if (!imageAddress)
        return std::nullopt;
    const auto debugId = uuidFromText(image.value(QStringLiteral("debug_id")));
    if (!debugId)
        return std::nullopt;
    // The identifier is written anew from the parsed UUID, so its spelling is uniform whatever the
    // input used. An unknown file such as "/home/me/libfoo.so" is reported as "redacted", and the
    // image stays usable through its address and identifier.
    QVariantMap result{
        {QStringLiteral("type"), QStringLiteral("elf")},
        {QStringLiteral("image_addr"), *imageAddress},
        {QStringLiteral("debug_id"), debugId->toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("code_file"),
         recognizedImageName(image.value(QStringLiteral("code_file"))).value_or(QStringLiteral("redacted"))}};
    if (const auto vmaddr = address(image.value(QStringLiteral("image_vmaddr"))))
        result.insert(QStringLiteral("image_vmaddr"), *vmaddr);
    const QVariant size = image.value(QStringLiteral("image_size"));
    // Signed and unsigned sizes are read separately: converted to unsigned, -1 would become
    // 18446744073709551615 and pass the zero check. Zero, negative values and other types leave
    // the size out.
    switch (size.typeId()) {
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        if (size.toULongLong() != 0)
            result.insert(QStringLiteral("image_size"), size.toULongLong());
        break;
    case QMetaType::LongLong:
    case QMetaType::Int:
        if (size.toLongLong() > 0)
            result.insert(QStringLiteral("image_size"), size.toLongLong());
        break;
    default:
        break;
    }
    const QVariant arch = image.value(QStringLiteral("arch"));
    if (arch.typeId() == QMetaType::QString && architectureNames().contains(arch.toString()))
        result.insert(QStringLiteral("arch"), arch.toString());
    return result;
}

// The maps of a list, or none when the value is no list of maps.
std::optional<QList<QVariantMap>> mapList(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<QVariantMap> maps;
    for (const QVariant &item : value.toList()) {
        // One item of another type rejects the whole list. An empty list is a valid result, so
        // callers that need an entry must check for that themselves.
        if (item.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        maps.append(item.toMap());
    }
    return maps;
}

} // namespace

const QStringList &applicationImageNames()
{
    static const QStringList names{QStringLiteral("Vorazar"), QStringLiteral("Vorazar Dev"),
                                   QStringLiteral("VorazarDev"), QStringLiteral("vorazar")};
    return names;
}

const QStringList &systemImageNames()
{
    // Names are matched whole, version suffix included, so a library whose soname changes is no
    // longer recognized until its entry here is updated.
    static const QStringList names{
        QStringLiteral("libQt6Core.so.6"),
        QStringLiteral("libQt6Gui.so.6"),
        QStringLiteral("libQt6Widgets.so.6"),
        QStringLiteral("libQt6Network.so.6"),
        QStringLiteral("libxcb.so.1"),
        QStringLiteral("libxcb-composite.so.0"),
        QStringLiteral("libxcb-ewmh.so.2"),
        QStringLiteral("libxcb-icccm.so.4"),
        QStringLiteral("libxcb-randr.so.0"),
        QStringLiteral("libxcb-record.so.0"),
        QStringLiteral("libxcb-render.so.0"),
        QStringLiteral("libxcb-res.so.0"),
        QStringLiteral("libxcb-shape.so.0"),
        QStringLiteral("libxcb-shm.so.0"),
        QStringLiteral("libxcb-xkb.so.1"),
        QStringLiteral("libxkbcommon.so.0"),
        QStringLiteral("libxkbcommon-x11.so.0"),
        QStringLiteral("libsystemd.so.0"),
        QStringLiteral("libstdc++.so.6"),
        QStringLiteral("libgcc_s.so.1"),
        QStringLiteral("libm.so.6"),
        QStringLiteral("libc.so.6"),
        QStringLiteral("ld-linux-x86-64.so.2"),
        QStringLiteral("ld-linux-aarch64.so.1"),
    };
    return names;
}

const QStringList &architectureNames()
{
    static const QStringList names{QStringLiteral("arm64"), QStringLiteral("arm64e"), QStringLiteral("x86_64"),
                                   QStringLiteral("x86_64h"), QStringLiteral("i386")};
    return names;
}

QVariantMap properties(AnalyticsFailure failure)
{
    return {{QStringLiteral("error_code"), rawValue(failure)},
            {QStringLiteral("$exception_fingerprint"), fingerprint(failure)},
            {QStringLiteral("$issue_name"), issueName(failure)},
            {QStringLiteral("$issue_description"), errorDescription(failure)}};
}

void configure(ProductAnalyticsErrorTrackingSettings &settings)
{
    settings.autoCapture = false;
    settings.captureExceptionSteps = false;
    settings.inAppIncludes = {QStringLiteral("Vorazar")};
    settings.inAppExcludes = {QStringLiteral("ProductAnalytics"), QStringLiteral("Updates")};
    // These settings do not decide in_app in a sanitized report; sanitizedFrame() sets it from the
    // image name alone.
    settings.inAppByDefault = false;
}

std::optional<QVariantMap> sanitizedProperties(const QVariantMap &properties)
{
    const QVariant code = properties.value(QStringLiteral("error_code"));
    if (code.typeId() != QMetaType::QString)
        return std::nullopt;
    // The code must name a known failure, because the texts and the fingerprint of the result are
    // derived from it and not taken from the input.
    const auto failure = analyticsFailureFromRawValue(code.toString());
    if (!failure)
        return std::nullopt;
    const auto exceptions = mapList(properties.value(QStringLiteral("$exception_list")));
    if (!exceptions || exceptions->isEmpty())
        return std::nullopt;

    // The incoming exception's own type and message are not copied, since a message can hold
    // arbitrary text. Only its stack is read, and only from the first exception in the list.
    QVariantMap entry{{QStringLiteral("type"), QStringLiteral("VorazarFailure")},
                      {QStringLiteral("value"), errorDescription(*failure)},
                      {QStringLiteral("module"), QStringLiteral("Vorazar")},
                      {QStringLiteral("mechanism"),
                       QVariantMap{{QStringLiteral("type"), QStringLiteral("generic")},
                                   {QStringLiteral("handled"), true},
                                   {QStringLiteral("synthetic"), true}}}};

    QSet<QString> usedImages;
    const QVariant stacktrace = exceptions->first().value(QStringLiteral("stacktrace"));
    // The stack is optional: if it is missing or malformed, the report goes on without frames and,
    // as a result, without debug images.
    const auto frames = stacktrace.typeId() == QMetaType::QVariantMap
        ? mapList(stacktrace.toMap().value(QStringLiteral("frames")))
        : std::nullopt;
    if (frames) {
        QVariantList survivors;
        // Keeps the tail of the list: with a limit of 50, 60 frames would start at index 10, and
        // 30 would start at 0 thanks to the max. The cut comes before sanitizing, so rejected
        // frames are not replaced by earlier ones.
        for (qsizetype index = std::max<qsizetype>(0, frames->size() - maximumFrames); index < frames->size();
             ++index) {
            if (const auto frame = sanitizedFrame(frames->at(index))) {
                // Recorded only for frames that survive, so a rejected frame does not keep its
                // image in the report.
                if (frame->contains(QStringLiteral("image_addr")))
                    usedImages.insert(frame->value(QStringLiteral("image_addr")).toString());
                survivors.append(*frame);
            }
        }
        if (!survivors.isEmpty())
            entry.insert(
                QStringLiteral("stacktrace"),
                QVariantMap{{QStringLiteral("type"), QStringLiteral("raw")}, {QStringLiteral("frames"), survivors}});
    }

    // The qualified name is required because the parameter called properties hides the function.
    QVariantMap result = AnalyticsErrorTracking::properties(*failure);
    result.insert(QStringLiteral("$exception_level"), QStringLiteral("error"));
    result.insert(QStringLiteral("$exception_list"), QVariantList{entry});
    result.insert(QStringLiteral("$geoip_disable"), true);
    result.insert(QStringLiteral("$process_person_profile"), false);
    result.insert(QStringLiteral("$is_identified"), false);
    // An identifier that does not parse as a UUID is left out, but the report is still returned.
    if (uuidFromText(properties.value(QStringLiteral("$session_id"))))
        result.insert(QStringLiteral("$session_id"), properties.value(QStringLiteral("$session_id")));

    const auto images = mapList(properties.value(QStringLiteral("$debug_images")));
    if (images && entry.contains(QStringLiteral("stacktrace"))) {
        QVariantList kept;
        for (const auto &image : *images) {
            // The limit counts images kept, not images examined, so unused or invalid entries do
            // not take up room.
            if (kept.size() == maximumImages)
                break;
            const QVariant imageAddress = image.value(QStringLiteral("image_addr"));
            // Compared as exact text with the addresses collected from the frames, and checked
            // before sanitizing so that unreferenced images are skipped early.
            if (imageAddress.typeId() != QMetaType::QString || !usedImages.contains(imageAddress.toString()))
                continue;
            if (const auto sanitized = sanitizedImage(image))
                kept.append(*sanitized);
        }
        if (!kept.isEmpty())
            result.insert(QStringLiteral("$debug_images"), kept);
    }
    return result;
}

} // namespace AnalyticsErrorTracking

} // namespace Vorazar
