#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace Vorazar {

// The nearest-rank percentile (0 < p <= 1) of the samples; 0 for none.
inline double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const auto rank = std::size_t(std::ceil(p * double(samples.size())));
    return samples[std::min(rank == 0 ? 0 : rank - 1, samples.size() - 1)];
}

// The upper of the two middle samples; 0 for none.
inline double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

inline double percentile95(const std::vector<double> &samples) { return percentile(samples, 0.95); }
inline double percentile99(const std::vector<double> &samples) { return percentile(samples, 0.99); }

// Medians of a benchmark program's runs, by name, for the ratios it prints after the run.
inline std::map<std::string, double> &benchMedians()
{
    static std::map<std::string, double> values;
    return values;
}

inline void recordMedian(const std::string &name, std::vector<double> samples)
{
    if (!samples.empty())
        benchMedians()[name] = median(std::move(samples));
}

// The machine's 1, 5 and 15 minute load averages as /proc/loadavg gives them; "?" where unreadable.
inline std::string loadAverage()
{
    std::string text = "?";
    if (std::FILE *file = std::fopen("/proc/loadavg", "r")) {
        char one[32], five[32], fifteen[32];
        if (std::fscanf(file, "%31s %31s %31s", one, five, fifteen) == 3)
            text = std::string(one) + " " + five + " " + fifteen;
        std::fclose(file);
    }
    return text;
}

// Every sample of a benchmark program's runs in seconds, by name, for the table it prints after the run.
inline std::map<std::string, std::vector<double>> &benchSamples()
{
    static std::map<std::string, std::vector<double>> samples;
    return samples;
}

// Prints the title, then min / median / max in ms and the count of each name's samples.
inline void printSampleTable(const char *title)
{
    std::printf("\n%s (min / median / max):\n", title);
    for (const auto &[name, samples] : benchSamples()) {
        if (samples.empty())
            continue;
        std::printf("%-44s %8.2f / %8.2f / %8.2f ms  (%zu)\n", name.c_str(),
                    *std::min_element(samples.begin(), samples.end()) * 1e3, median(samples) * 1e3,
                    *std::max_element(samples.begin(), samples.end()) * 1e3, samples.size());
    }
}

// "label  a ms / b ms = r x", with whether r meets the target when one is given (> 0).
inline void printRatio(const char *label, const std::string &numerator, const std::string &denominator, double target)
{
    const auto &values = benchMedians();
    const auto top = values.find(numerator);
    const auto bottom = values.find(denominator);
    if (top == values.end() || bottom == values.end() || bottom->second <= 0) {
        std::printf("%-44s n/a\n", label);
        return;
    }
    const double ratio = top->second / bottom->second;
    std::printf("%-44s %8.3f ms / %8.3f ms = %6.3fx", label, top->second * 1e3, bottom->second * 1e3, ratio);
    if (target > 0)
        std::printf("  (target <= %gx: %s)", target, ratio <= target ? "met" : "missed");
    std::printf("\n");
}

} // namespace Vorazar
