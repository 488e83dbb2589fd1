/*
 * Drives the decoder entries with inputs derived from the valid corpus: each text whole and cut at
 * every length, seeded random changes of it, and texts of several megabytes. A table pairs each
 * decoder with its corpus, its entry and a test that the corpus is accepted, and every test walks
 * that table. A broken rule is reported with the start of its input and does not stop the run, so
 * one run can show several.
 */
#include "Fuzz/DecoderFuzzEntries.h"

#include "Preferences/PreferencesStore.h"
#include "Features/Diagnostics/AnimationLogEvent.h"
#include "Features/EdgeSnap/EdgeSnapAssignments.h"
#include "Features/Shortcuts/ShortcutJson.h"
#include "Features/SnapIsland/SnapIslandConfiguration.h"
#include "Features/WindowSwitcher/SwitcherPriorityApp.h"
#include "Shared/JsonLinesLogSink.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <random>

using namespace Vorazar;
using namespace Vorazar::DecoderFuzz;

namespace {

// Seeded changes of a valid input: flipped bytes, cut or repeated pieces, numbers out of range,
// deep nesting and huge strings.
class Mutator {
public:
    explicit Mutator(std::uint64_t seed)
        : m_random(seed)
    {
    }

    // Makes one to three changes, each to the result of the one before, so a piece inserted in one
    // round may be cut or repeated in the next.
    QByteArray mutate(QByteArray data)
    {
        const int rounds = 1 + int(below(3));
        for (int i = 0; i < rounds; ++i)
            data = once(std::move(data));
        return data;
    }

private:
    // Gives 0 to bound - 1, and 0 for a bound of 0, which would otherwise divide by zero. The
    // engine's numbers are fixed by the C++ standard while those of its distributions are not, so
    // a plain remainder lets a seed replay with any standard library.
    std::uint64_t below(std::uint64_t bound) { return bound == 0 ? 0 : m_random() % bound; }

    QByteArray once(QByteArray data)
    {
        // May equal the size, which means the end: insertions then append and a cut removes
        // nothing.
        const qsizetype at = qsizetype(below(std::uint64_t(data.size()) + 1));
        switch (below(8)) {
        case 0: // flip a byte
            // One bit changes, picked by 1 shifted by 0 to 7. The end position is no byte, so it
            // is moved to the last: in 10 bytes, position 10 changes byte 9.
            if (!data.isEmpty())
                data[qMin(at, data.size() - 1)] = char(data[qMin(at, data.size() - 1)] ^ char(1u << below(8)));
            return data;
        case 1: // a random byte, control and high bytes included
            return data.insert(at, char(below(256)));
        case 2: // cut a piece
            return data.remove(at, qsizetype(below(16)));
        case 3: // repeat a piece
            return data.insert(at, data.mid(at, qsizetype(below(32))));
        case 4: { // a number out of range in place of one
            static const char *const numbers[] = {"-1",    "1e309", "-1e309", "18446744073709551616",
                                                  "65536", "-0",    "1.5",    "99999999999999999999999999",
                                                  "NaN",   "0x10"};
            // The search starts at the chosen place, so in 123 a start at the 2 replaces only 23
            // and the 1 stays in front of the new number.
            const qsizetype digit = indexOfDigit(data, at);
            const char *number = numbers[below(std::size(numbers))];
            if (digit < 0)
                return data.insert(at, number);
            qsizetype end = digit;
            // The cast to unsigned is needed because isdigit is undefined for negative values,
            // which high bytes have where char is signed.
            while (end < data.size() && (std::isdigit(uchar(data[end])) || data[end] == '.'))
                ++end;
            return data.replace(digit, end - digit, number);
        }
        case 5: { // deep nesting
            // 1 to 5000 levels, closed again at the end, so that the depth itself is tested and
            // not merely a missing bracket.
            const qsizetype depth = qsizetype(1 + below(5000));
            const bool array = below(2) == 0;
            return (array ? QByteArray("[").repeated(depth) : QByteArray(R"({"a":)").repeated(depth)) + data
                + (array ? QByteArray("]") : QByteArray("}")).repeated(depth);
        }
        case 6: { // a huge string where a string starts
            const qsizetype quote = data.indexOf('"', at);
            return data.insert(quote < 0 ? at : quote + 1, QByteArray(qsizetype(1 + below(200000)), 'x'));
        }
        default: // a member of another type
            static const char *const values[] = {"null", "true", "[]", "{}", "\"\"", "\"\\u0000\"", "\"\\ud800\""};
            const qsizetype colon = data.indexOf(':', at);
            return colon < 0 ? data.insert(at, values[below(std::size(values))])
                             : data.insert(colon + 1, values[below(std::size(values))]);
        }
    }

    static qsizetype indexOfDigit(const QByteArray &data, qsizetype from)
    {
        for (qsizetype i = from; i < data.size(); ++i)
            if (std::isdigit(uchar(data[i])))
                return i;
        return -1;
    }

    // Carries on from one input to the next, so mutation 37 depends on all those before it and is
    // replayed by running them again.
    std::mt19937_64 m_random;
};

struct Decoder {
    const char *name;
    QList<QByteArray> corpus;
    std::function<Violation(QByteArrayView)> entry;
    std::function<bool(QByteArrayView)> accepts; // the corpus must be valid, or mutating it proves little
};

// An unset variable or one that is no number gives the fallback; a plain 0 is taken as it stands.
std::uint64_t environmentNumber(const char *name, std::uint64_t fallback)
{
    bool ok = false;
    const auto value = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? value : fallback;
}

// Percent encoding keeps control and high bytes printable, while the characters listed stay as
// they are so that JSON remains legible. Only the first 300 bytes are shown, as inputs can be
// megabytes long.
QString shown(QByteArrayView data)
{
    const QByteArray head = data.first(qMin<qsizetype>(data.size(), 300)).toByteArray();
    return QString::fromLatin1(head.toPercentEncoding(" {}[]:,\"")) + (data.size() > 300 ? "…" : "")
        + QStringLiteral(" (%1 bytes)").arg(data.size());
}

class DecoderFuzzTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString scratch() const { return folder.filePath(QStringLiteral("scratch.ini")); }

    QList<Decoder> decoders()
    {
        const Corpus corpus = validCorpus(scratch());
        // Captured by value below: the returned table outlives this call, and a reference to the
        // local would dangle.
        const QString file = scratch();
        // The settings reader gives no decoded value to test, so its corpus is only required to
        // mention "snapGap".
        return {
            {"ShortcutDefinition", corpus.shortcutDefinitions, shortcutDefinition,
             [](QByteArrayView d) { return ShortcutDefinition::decodeJson(d).has_value(); }},
            {"shortcut tables", corpus.shortcutTables, shortcutTables,
             [](QByteArrayView d) { return ShortcutJson::decodeTable(d).has_value(); }},
            {"SnapIslandConfiguration", corpus.snapIslandConfigurations, snapIslandConfiguration,
             [](QByteArrayView d) { return SnapIslandConfiguration::decodeJson(d.toByteArray()).has_value(); }},
            {"EdgeSnapAssignments", corpus.edgeSnapAssignments, edgeSnapAssignments,
             [](QByteArrayView d) { return EdgeSnapAssignments::decodeJson(d.toByteArray()).has_value(); }},
            {"SwitcherPriorityApp list", corpus.switcherPriorityApps, switcherPriorityApps,
             [](QByteArrayView d) { return SwitcherPriorityApp::decodeList(d.toByteArray()).has_value(); }},
            {"settings INI", corpus.settingsFiles, [file](QByteArrayView d) { return settingsFile(d, file); },
             [](QByteArrayView d) { return d.contains(QByteArrayView("snapGap")); }},
            {"animation event log line", corpus.animationLogLines, animationLogLine,
             [](QByteArrayView d) {
                 // Either form will do, since this corpus holds both log lines and bare messages.
                 return JsonLinesLogSink::decodeLine(d).has_value()
                     || AnimationLogEvent::parse(QDateTime::currentDateTimeUtc(), QString::fromUtf8(d)).has_value();
             }},
        };
    }

    QTemporaryDir folder;
};

void expectHolds(const Decoder &decoder, QByteArrayView input, const QString &what)
{
    if (const auto broken = decoder.entry(input))
        ADD_FAILURE() << decoder.name << ", " << what.toStdString() << ": " << broken->toStdString() << "\n  input "
                      << shown(input).toStdString();
}

TEST_F(DecoderFuzzTest, EveryValidInputAndEachOfItsTruncationsDecodesOrFallsBack)
{
    for (const Decoder &decoder : decoders()) {
        SCOPED_TRACE(decoder.name);
        ASSERT_FALSE(decoder.corpus.isEmpty());
        for (const QByteArray &valid : decoder.corpus) {
            ASSERT_TRUE(decoder.accepts(valid)) << shown(valid).toStdString();
            expectHolds(decoder, valid, QStringLiteral("valid input"));
            // Runs from the empty input up to one byte short; the whole text was checked just
            // before.
            for (qsizetype length = 0; length < valid.size(); ++length)
                expectHolds(decoder, QByteArrayView(valid).first(length),
                            QStringLiteral("truncated to %1").arg(length));
        }
    }
}

// VORAZAR_FUZZ_SEED replays a run; VORAZAR_FUZZ_RUNS sets the mutations per decoder.
TEST_F(DecoderFuzzTest, SeededMutationsNeverCrashAndAlwaysDecodeOrFallBack)
{
    const std::uint64_t seed = environmentNumber("VORAZAR_FUZZ_SEED", 20261212);
    const std::uint64_t runs = environmentNumber("VORAZAR_FUZZ_RUNS", 400);
    for (const Decoder &decoder : decoders()) {
        SCOPED_TRACE(
            QStringLiteral("%1, VORAZAR_FUZZ_SEED=%2").arg(QLatin1String(decoder.name)).arg(seed).toStdString());
        // A new generator for each decoder, so its inputs do not change when another decoder is
        // added or its corpus grows.
        Mutator mutator(seed);
        for (std::uint64_t run = 0; run < runs; ++run) {
            // Takes the corpus in turn: with 4 texts, run 5 changes the second.
            const QByteArray input = mutator.mutate(decoder.corpus[qsizetype(run) % decoder.corpus.size()]);
            expectHolds(decoder, input, QStringLiteral("mutation %1").arg(run));
        }
    }
}

// Inputs of several megabytes: a decoder that went quadratic in their length would not end
// within the test's time limit.
TEST_F(DecoderFuzzTest, HugeAndDeeplyNestedInputsAreRefusedOrReadInOnePass)
{
    constexpr qsizetype size = 4 * 1024 * 1024;
    for (const Decoder &decoder : decoders()) {
        SCOPED_TRACE(decoder.name);
        const QByteArray &valid = decoder.corpus.first();
        // Just past the first quote, so the filler lands inside a string; without a quote it is 0
        // and the filler goes in front.
        const qsizetype quote = qMax<qsizetype>(valid.indexOf('"') + 1, 0);
        // Repeat counts are divided by the length of the piece to keep each input near 4 MiB: the
        // 5 bytes of an opened object give 838860 levels, the 6 bytes of an escape 699050
        // characters. The last input drops the final byte of the text, adds members and closes it
        // again.
        const QByteArray inputs[] = {
            QByteArray("[").repeated(size),
            QByteArray(R"({"a":)").repeated(size / 5),
            QByteArray(valid).insert(quote, QByteArray(size, 'x')),
            QByteArray(valid).insert(quote, QByteArray("\\u00e9").repeated(size / 6)),
            QByteArray("1").repeated(size),
            valid.left(valid.size() - 1) + QByteArray(R"(,"k":1)").repeated(size / 6) + "}",
        };
        for (const QByteArray &input : inputs)
            expectHolds(decoder, input, QStringLiteral("huge input"));
    }
}

} // namespace
